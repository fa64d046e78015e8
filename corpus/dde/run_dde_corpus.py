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
import os, subprocess, sys, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xsession import Client, box, nobox, settle, start_display, start_program, stop_display, stop_program, until  # noqa: E402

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


def run_script(path, endpoint):
    clients, out = {}, []
    for line in open(path, encoding="utf-8").read().splitlines():
        words = line.split(" ")
        op = words[0]
        if op == "connect":
            clients[words[1]] = Client(endpoint, words[2])
            out.append(line)
        elif op == "repeat" and words[2] == "connect":
            got = None
            for n in range(1, int(words[1]) + 1):
                name = "%s%d" % (words[3], n)
                clients[name] = Client(endpoint, words[4])
                answer = clients[name].next()
                if answer != "ack" and not got: got = "%s %s" % (name, answer)
            out.append(line if not got else "%s: %s" % (line, got))
        elif op in ("send", "repeat"):
            count = int(words.pop(1)) if op == "repeat" else 1
            for _ in range(count): clients[words[1]].send(words[2], " ".join(words[3:]))
            out.append(line)
        elif op == "expect":
            answer = clients[words[1]].next()
            out.append("expect %s %s" % (words[1], answer))
        elif op == "admitted":
            def admitted():
                c = Client(endpoint, words[2])
                if c.next() == "ack":
                    clients[words[1]] = c
                    return True
                c.sock.close()
                return False
            out.append(line if until(admitted, 0.01) else "admitted %s missing" % words[1])
        elif op == "box":
            out.append(box(line, lambda key: subprocess.run(["xdotool", "key", key])))
        elif op == "read":
            c = clients[words[1]]
            out.append(line if until(lambda: not c.unread(), 0.005) else "read %s missing" % words[1])
        elif op == "nobox":
            out.append(nobox(line))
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
    xvfb, _ = start_display()
    work, run, endpoint = start_program(program, sample, "ddecorpus.")
    try:
        if not endpoint:
            print("qmkrun32 did not come up")
            return 2
        return 1 if settle(scripts, lambda script: run_script(script, endpoint)) else 0
    finally:
        stop_program(work, run)
        stop_display(xvfb)


if __name__ == "__main__":
    sys.exit(main())
