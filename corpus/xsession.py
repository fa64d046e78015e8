# What the corpus runners that drive the real qmkrun32 on an X server share:
# the display they start, the DDE frames they speak and the client that
# speaks them, the waits for events, the ops on the program's boxes, and
# how a script's transcript is compared with the script or recorded over
# it.
#
# What holds for every runner that uses it:
# - The display is an Xvfb of the runner's own with the German keyboard
#   layout (the program's keys are German ones); DISPLAY names it in this
#   process's environment from start_display on.
# - A wait (until) is for an event that the caller's done() looks at, never
#   a fixed time; it gives up after its deadline, stretched by
#   ZET_TEST_PATIENCE and by the machine's load.
# - A client's answers are said alike by every runner: ack, nack 0xCODE,
#   data TEXT, advdata ITEM TEXT, pending (the program holds the answer),
#   none (nothing came in the time allowed), closed.
# - A transcript has one line for each line of its script. Recording
#   (ZET_CORPUS_RECORD=1) writes it over the script, except the answer
#   after a "# by hand: why" line, which was written by hand for a fault
#   not mended yet and stays; a script named in ZET_CORPUS_RECORD (its file
#   name, with or without its extension, comma-separated) is recorded
#   whole, marks and all.
import difflib, fcntl, glob, os, select, shutil, socket, struct, subprocess, sys, tempfile, termios, time

PATIENCE = float(os.environ.get("ZET_TEST_PATIENCE", "1")) * max(1.0, os.getloadavg()[0] / (os.cpu_count() or 1))


def frame(kind, seq, fmt, text, data):
    # One DDE frame as the program's sockets carry it.
    tb = text.encode("cp1252")
    payload = struct.pack("<HH", fmt, len(tb)) + tb + data
    return struct.pack("<IHI", len(payload), kind, seq) + payload


def take_frame(buffer):
    # The first whole frame of buffer, as (kind, seq, fmt, text, data), and
    # the bytes after it; (None, buffer) while no whole frame is there.
    if len(buffer) < 10: return None, buffer
    n, kind, seq = struct.unpack("<IHI", buffer[:10])
    if len(buffer) < 10 + n: return None, buffer
    fmt, tl = struct.unpack("<HH", buffer[10:14])
    return (kind, seq, fmt, buffer[14:14 + tl].decode("cp1252"), buffer[14 + tl:10 + n]), buffer[10 + n:]


def is_answer(kind, seq):
    # An answer to a transaction (ack, nack, data), not to the connect.
    return kind in (9, 10, 11) and seq >= 2


def shown(value):
    # A value as a transcript shows it: its text up to the end mark, other
    # than printable characters escaped.
    text = value.rstrip(b"\0").decode("cp1252", "replace")
    return "".join(c if c.isprintable() else "\\x%02x" % ord(c) for c in text)


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), capture_output=True).stdout.decode("utf-8", "replace").strip()


def window(caption):
    # The X windows whose whole name the regular expression matches ("" for
    # none).
    return xdotool("search", "--name", "^%s$" % caption)


def until(done, step=0.05, seconds=30):
    # Looks again and again until done() holds or the deadline (seconds,
    # stretched by the patience) passes; answers whether it held.
    deadline = time.time() + seconds * PATIENCE
    while not done():
        if time.time() >= deadline: return False
        select.select([], [], [], step)
    return True


def said(kind, fmt, text, data):
    # A frame as the transcript says it (see above).
    if kind == 10: return "nack 0x%04x" % fmt
    if kind == 11: return "data " + shown(data)
    if kind == 7: return "advdata %s %s" % (text, shown(data))
    return {9: "ack", 12: "pending"}.get(kind, "frame %d" % kind)


def received(sock):
    # What the socket brings now; nothing once the program closed or broke it.
    try:
        return sock.recv(65536)
    except OSError:
        return b""


TYPES = {"execute": 2, "request": 3, "poke": 4, "advstart": 5, "advstop": 6}


class Client:
    # A connection to the program's DDE service, its connect sent: its
    # transactions are numbered from 2 up, its answers read in order.
    def __init__(self, endpoint, topic):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(endpoint)
        self.buffer = b""
        self.seq = 1
        self.ended = False
        self.answers = 0
        self.send_frame(frame(1, 1, 0, topic, b"QMKRUN32"))

    def answered(self):
        # Counts the answers that came so far, without waiting; what it
        # reads stays for the next answer.
        while select.select([self.sock], [], [], 0)[0]:
            got = received(self.sock)
            if not got: break
            self.buffer += got
        count, rest = self.answers, self.buffer
        while True:
            got, rest = take_frame(rest)
            if not got: return count
            if is_answer(got[0], got[1]): count += 1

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

    def next(self, deadline=None):
        # The next frame as the transcript says it, waited for until the
        # deadline (by default the patience's).
        if deadline is None: deadline = time.time() + 30 * PATIENCE
        while True:
            got, self.buffer = take_frame(self.buffer)
            if got:
                kind, seq, fmt, text, data = got
                if is_answer(kind, seq): self.answers += 1
                return said(kind, fmt, text, data)
            if self.ended: return "closed"
            left = deadline - time.time()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]: return "none"
            got = received(self.sock)
            if not got: self.ended = True
            self.buffer += got


def box(line, press):
    # "box CAPTION KEY": waits until a window named CAPTION shows, presses
    # the key by press(key) and waits until the window is gone; answers the
    # transcript's line.
    words = line.split(" ")
    caption, key = " ".join(words[1:-1]), words[-1]
    if not until(lambda: window(caption)): return "box %s missing" % caption
    press(key)
    return line if until(lambda: not window(caption)) else "box %s stays" % caption


def nobox(line):
    # "nobox CAPTION": no window of that name shows now.
    caption = line[len("nobox "):]
    return line if not window(caption) else "box %s shows" % caption


def start_display():
    # Starts the runner's Xvfb with the German layout; answers the process
    # and the display's name (":N"), which DISPLAY now names.
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                             "-noreset"], pass_fds=[write_fd], stderr=subprocess.DEVNULL)
    os.close(write_fd)
    display = ":" + os.read(read_fd, 16).decode().strip()
    os.close(read_fd)
    os.environ["DISPLAY"] = display
    # The server may turn the first asks down while it sets itself up.
    layout = ["setxkbmap", "-display", display, "-layout", "de"]
    if not until(lambda: subprocess.run(layout, stderr=subprocess.DEVNULL).returncode == 0, 0.1):
        subprocess.run(layout, check=True)
    return xvfb, display


def stop_display(xvfb):
    xvfb.kill()
    xvfb.wait()


def start_program(program, sample, prefix):
    # Starts the program on a copy of the sample in a new folder (its name
    # begins with prefix) that is also its home and runtime folder, and
    # waits until it has registered its DDE service and shows the
    # customers' window. Answers the folder, the process and the service's
    # endpoint (None when the program did not come up).
    work = tempfile.mkdtemp(prefix=prefix)
    home = os.path.join(work, "home")
    os.makedirs(home, mode=0o700)
    shutil.copytree(sample, os.path.join(work, "project"))
    project = glob.glob(os.path.join(work, "project", "*.QPJ"))[0]
    env = dict(os.environ, XDG_RUNTIME_DIR=home, XDG_CONFIG_HOME=home, HOME=home)
    run = subprocess.Popen([program, project], env=env, stderr=open(os.path.join(work, "errors.txt"), "w"))
    endpoint = []

    def up():
        endpoint[:] = glob.glob(os.path.join(home, "qmk-dde", "QMKRUN32@*.sock"))
        return endpoint and window(".*\\[Kunden\\]")

    return work, run, endpoint[0] if until(up, 0.1, 60) else None


def stop_program(work, run):
    # Ends the program if it still runs and removes its folder.
    if run.poll() is None:
        run.kill()
        run.wait()
    shutil.rmtree(work, ignore_errors=True)


def by_hand_kept(want, got):
    # The transcript with the answers written by hand (the line after a
    # "# by hand:" line) kept as the script has them.
    a, b = want.splitlines(), got.splitlines()
    if len(a) != len(b): return got
    return "".join((a[i] if i and a[i - 1].startswith("# by hand:") else b[i]) + "\n" for i in range(len(b)))


def settle(scripts, transcript):
    # Runs transcript(script) for each script and compares the transcript
    # with the script, or records it (see above); prints a line for each
    # and the differences of each that failed. Answers how many failed.
    record = os.environ.get("ZET_CORPUS_RECORD", "")
    failed = 0
    for script in scripts:
        got = transcript(script)
        want = open(script, encoding="utf-8").read()
        name = os.path.basename(script)
        named = bool({name, os.path.splitext(name)[0]} & set(record.split(",")))
        if record == "1" and not named:
            got = by_hand_kept(want, got)
        if record == "1" or named:
            if got != want: open(script, "w", encoding="utf-8").write(got)
            print("recorded", name)
        elif got != want:
            failed += 1
            print("FAILED", name)
            sys.stdout.writelines(l + "\n" for l in difflib.unified_diff(
                want.splitlines(), got.splitlines(), "expected", "got", lineterm=""))
        else:
            print("ok", name)
        sys.stdout.flush()
    return failed
