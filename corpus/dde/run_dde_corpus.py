#!/usr/bin/env python3
# Runs DDE conversations, written as scripts, against the real qmkrun32 on
# an X server of its own, and compares each script's transcript with the
# script byte for byte.
#
# A script (*.dde) is lines; "#" lines and empty lines are kept as they are.
#   connect NAME TOPIC        a client NAME connects to QMKRUN32 on TOPIC
#                             (its connect answer is read: "expect" below)
#   repeat N connect NAME TOPIC
#                             N clients NAME1 .. NAMEN connect one after
#                             the other, each answer read; the transcript
#                             names the first that was not acknowledged
#   admitted NAME TOPIC       a client NAME connects again and again, each
#                             refused connection closed, until the program
#                             lets one in (the event that shows a limit
#                             gave way)
#   send NAME KIND TEXT       sends a transaction without waiting for its
#                             answer: KIND is execute, request or poke
#                             (poke: "ITEM=VALUE"); sends are numbered per
#                             client from 2 up
#   repeat N NAME KIND TEXT   the same send N times
#   read NAME                 waits until the program has taken every byte
#                             the client sent (its socket's send queue is
#                             empty). The program serves a transaction as
#                             soon as it has read its frame whole, on the
#                             same turn of its loop, so from then on each
#                             of them has been answered or is under way: a
#                             request that pauses is in its pause, a box of
#                             it shows or is about to, what was sent behind
#                             it met that wait. An event of the program,
#                             not a time.
#   expect NAME ANSWER        the client's next frame, waited for: ack,
#                             nack 0xCODE, pending, data TEXT, advdata
#                             ITEM TEXT, none (nothing came in the time
#                             allowed), closed
#   box CAPTION KEY           waits until a window named CAPTION shows,
#                             presses the key (xdotool's name) and waits
#                             until the window is gone
#   nobox CAPTION             no window of that name shows now
#   close NAME                the client closes its connection at once,
#                             whatever it sent or waits for (a client that
#                             has gone); its name is free for a connect
#   fewer NAME N              the client has had fewer than N answers to
#                             its transactions (its connect's answer not
#                             counted) so far (read without waiting; the transcript
#                             says "fewer NAME N: had M" otherwise): the
#                             event that others were served between its
#                             requests
# The program's own window, beside the clients (the German keyboard; keys
# by xdotool's names, e.g. ctrl+Next for Strg+Bild unten, ctrl+Home for
# Strg+Pos1, ctrl+adiaeresis for Strg+Ä, Return, Escape):
#   type TEXT                 types TEXT (the rest of the line) into the
#                             field that has the focus; what the program
#                             does not serve at once waits in its queue
#   key KEYS                  presses the keys (one xdotool key argument,
#                             or several separated by blanks)
#   shows TEXT                what the focused field shows, read by copying
#                             it (Home, shift+End, ctrl+c, End) to the
#                             clipboard; waits until the copy comes, so it
#                             is also the event that the program has served
#                             every key pressed before it. The transcript
#                             says "shows" and the text met, or "shows
#                             missing" when no copy came
#   store KEYS                presses the keys that store the record
#                             (ctrl+adiaeresis ends a data window's edit
#                             and writes it; Return is a dialog's Ok), then
#                             waits as shows does until the program has
#                             served them ("store KEYS unserved" when not);
#                             a request after it reads what was stored
#   served                    waits as shows does, writing nothing but the
#                             line ("served missing" when no copy came)
# A key op presses into whatever has the keyboard focus of the program: a
# script puts the data window into the state it wants first (a field, edit
# mode) and leaves it as it found it (Escape, or a store), since the scripts
# share one program.
# At its end a script's clients end their sides and wait until the program
# has ended its own, so the next script meets no conversation of this one.
# What always holds: the runner waits for events (a frame, a window, the
# program taking bytes or a client), never a fixed time; a wait gives up
# after its deadline (stretched by ZET_TEST_PATIENCE) and the transcript
# then says "none", "missing" or "stays". The transcript is the script with
# each expect line's answer and each box line as they happened; with
# ZET_CORPUS_RECORD=1 it is written over the script instead of compared,
# with ZET_CORPUS_RECORD=NAME,... only over the scripts named (file name,
# with or without ".dde"). A line "# by hand: WHY" marks the line after it
# as an answer written by hand (the right one, for a fault not mended yet):
# ZET_CORPUS_RECORD=1 keeps it, a recording that names the script writes
# the answer met over it.
# A script may rely on no time but the one its own comment names (a pause
# or a computation that outlasts the runner's next step).
import fcntl, glob, os, select, shutil, socket, struct, subprocess, sys, tempfile, termios, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xsession import PATIENCE, frame, settle, shown, start_display, stop_display, until, window  # noqa: E402

TYPES = {"execute": 2, "request": 3, "poke": 4, "advstart": 5, "advstop": 6}
NAMES = {9: "ack", 10: "nack", 11: "data", 7: "advdata", 12: "pending"}


class Client:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buffer = b""
        self.seq = 1
        self.ended = False
        self.answers = 0

    def answered(self):
        # Counts the answers that came so far, without waiting; what it
        # reads stays for the next expect.
        while select.select([self.sock], [], [], 0)[0]:
            try:
                got = self.sock.recv(65536)
            except OSError:
                got = b""
            if not got:
                break
            self.buffer += got
        count, at = 0, 0
        while len(self.buffer) - at >= 10:
            n, kind, seq = struct.unpack("<IHI", self.buffer[at:at + 10])
            if len(self.buffer) - at < 10 + n: break
            if kind in (9, 10, 11) and seq >= 2: count += 1
            at += 10 + n
        return self.answers + count

    def send_frame(self, data):
        # A connection the program refused or closed takes nothing more;
        # what it said before it closed is still read, then "closed".
        try:
            self.sock.sendall(data)
        except OSError:
            pass

    def leave(self):
        try:
            self.sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        until(lambda: self.next(time.time() + 0.05) == "closed", 0)
        self.sock.close()

    def send(self, kind, text):
        self.seq += 1
        if kind == "execute":
            data = frame(2, self.seq, 0, "", text.encode("cp1252") + b"\0")
        elif kind == "poke":
            item, _, value = text.partition("=")
            data = frame(4, self.seq, 1, item, value.encode("cp1252") + b"\0")
        else:
            data = frame(TYPES[kind], self.seq, 1, text, b"")
        self.send_frame(data)

    def unread(self):
        # SIOCOUTQ: the bytes sent that the peer has not read yet.
        return struct.unpack("i", fcntl.ioctl(self.sock.fileno(), termios.TIOCOUTQ, struct.pack("i", 0)))[0]

    def next(self, deadline):
        while True:
            if len(self.buffer) >= 10:
                n, kind, seq = struct.unpack("<IHI", self.buffer[:10])
                if len(self.buffer) >= 10 + n:
                    payload, self.buffer = self.buffer[10:10 + n], self.buffer[10 + n:]
                    fmt, tl = struct.unpack("<HH", payload[:4])
                    text, data = payload[4:4 + tl].decode("cp1252"), payload[4 + tl:]
                    name = NAMES.get(kind, "frame %d" % kind)
                    if kind in (9, 10, 11) and seq >= 2: self.answers += 1
                    if kind == 10: return "nack 0x%04x" % fmt
                    if kind == 11: return "data " + shown(data)
                    if kind == 7: return "advdata %s %s" % (text, shown(data))
                    return name
            if self.ended: return "closed"
            left = deadline - time.time()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]: return "none"
            try:
                got = self.sock.recv(65536)
            except OSError:
                got = b""
            if not got: self.ended = True
            self.buffer += got


def clipboard():
    got = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True, timeout=10)
    return got.stdout.decode("utf-8", "replace") if got.returncode == 0 else None


def copied(keys):
    # Presses the keys, then copies the focused field; answers the text
    # copied once it comes, None when it does not. The clipboard first holds
    # a mark of the runner's own, so a copy is told from what was there.
    mark = "ddecorpus-%d-%f" % (os.getpid(), time.time())
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=mark.encode(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    until(lambda: clipboard() == mark)
    subprocess.run(["xdotool", "key", "--delay", "20"] + keys + ["Home", "shift+End", "ctrl+c", "End"])
    text = []
    def came():
        text[:] = [clipboard()]
        return text[0] is not None and text[0] != mark
    return text[0] if until(came, 0.05) else None


def connect(endpoint, topic):
    c = Client(endpoint)
    c.send_frame(frame(1, 1, 0, topic, b"QMKRUN32"))
    return c


def run_script(path, endpoint):
    clients, out = {}, []
    for line in open(path, encoding="utf-8").read().splitlines():
        words = line.split(" ")
        op = words[0]
        if op == "connect":
            clients[words[1]] = connect(endpoint, words[2])
            out.append(line)
        elif op == "repeat" and words[2] == "connect":
            got = None
            for n in range(1, int(words[1]) + 1):
                name = "%s%d" % (words[3], n)
                clients[name] = connect(endpoint, words[4])
                answer = clients[name].next(time.time() + 30 * PATIENCE)
                if answer != "ack" and not got: got = "%s %s" % (name, answer)
            out.append(line if not got else "%s: %s" % (line, got))
        elif op in ("send", "repeat"):
            count = int(words.pop(1)) if op == "repeat" else 1
            for _ in range(count): clients[words[1]].send(words[2], " ".join(words[3:]))
            out.append(line)
        elif op == "expect":
            answer = clients[words[1]].next(time.time() + 30 * PATIENCE)
            out.append("expect %s %s" % (words[1], answer))
        elif op == "admitted":
            def admitted():
                c = connect(endpoint, words[2])
                if c.next(time.time() + 30 * PATIENCE) == "ack":
                    clients[words[1]] = c
                    return True
                c.sock.close()
                return False
            out.append(line if until(admitted, 0.01) else "admitted %s missing" % words[1])
        elif op == "box":
            caption, key = " ".join(words[1:-1]), words[-1]
            if not until(lambda: window(caption)):
                out.append("box %s missing" % caption)
                continue
            subprocess.run(["xdotool", "key", key])
            out.append(line if until(lambda: not window(caption)) else "box %s stays" % caption)
        elif op == "read":
            c = clients[words[1]]
            out.append(line if until(lambda: not c.unread(), 0.005) else "read %s missing" % words[1])
        elif op == "nobox":
            caption = " ".join(words[1:])
            out.append(line if not window(caption) else "box %s shows" % caption)
        elif op == "close":
            c = clients.pop(words[1])
            c.sock.close()
            out.append(line)
        elif op == "fewer":
            had = clients[words[1]].answered()
            out.append(line if had < int(words[2]) else "%s: had %d" % (line, had))
        elif op == "type":
            subprocess.run(["xdotool", "type", "--delay", "20", line[len("type "):]])
            out.append(line)
        elif op == "key":
            subprocess.run(["xdotool", "key", "--delay", "20"] + words[1:])
            out.append(line)
        elif op == "shows":
            text = copied([])
            out.append("shows missing" if text is None else ("shows " + text).rstrip(" "))
        elif op == "store":
            out.append(line if copied(words[1:]) is not None else line + " unserved")
        elif op == "served":
            out.append(line if copied([]) is not None else "served missing")
        else:
            out.append(line)
    # Each client ends its side and waits for the program to end its own,
    # so the next script meets no conversation of this one.
    for c in clients.values():
        c.leave()
    return "\n".join(out) + "\n"


def main():
    program, sample, scripts = sys.argv[1], sys.argv[2], sys.argv[3:]
    work = tempfile.mkdtemp(prefix="ddecorpus.")
    home = os.path.join(work, "home")
    os.makedirs(home, mode=0o700)
    shutil.copytree(sample, os.path.join(work, "project"))
    project = glob.glob(os.path.join(work, "project", "*.QPJ"))[0]
    xvfb, display = start_display()
    env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=home, XDG_CONFIG_HOME=home, HOME=home)
    program_run = subprocess.Popen([program, project], env=env, stderr=open(os.path.join(work, "errors.txt"), "w"))
    try:
        deadline = time.time() + 60 * PATIENCE
        endpoint = []
        while not (endpoint and window(".*\\[Kunden\\]")) and time.time() < deadline:
            endpoint = glob.glob(os.path.join(home, "qmk-dde", "QMKRUN32@*.sock"))
            select.select([], [], [], 0.1)
        if not endpoint or not window(".*\\[Kunden\\]"):
            print("qmkrun32 did not come up")
            return 2
        failed = settle(scripts, lambda script: run_script(script, endpoint[0]))
    finally:
        program_run.kill()
        program_run.wait()
        stop_display(xvfb)
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
