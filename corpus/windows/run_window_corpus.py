#!/usr/bin/env python3
# Runs the user's sessions with the program's windows, written as scripts,
# against the real qmkrun32 on a copy of the tests' sample, on an X server
# of the runner's own with a German keyboard, and compares each script's
# transcript with the script byte for byte. Each script gets a program and
# a sample of its own.
#
# A script (*.win) is lines; "#" lines and empty lines are kept as they are.
#   key KEY...                presses the keys (xdotool's names) one after
#                             the other, each once the program has taken
#                             the one before
#   type TEXT                 types the text into the focus window
#   shows CAPTION             waits until a window named CAPTION shows (a
#                             regular expression over the whole name)
#   title                     the name of the program's X window: the main
#                             window's caption, which names the active
#                             document (the line "shown: NAME" after it)
#   box CAPTION KEY           waits until a window named CAPTION shows,
#                             presses the key and waits until it is gone
#   nobox CAPTION             no window of that name shows now
#   close                     a click on the main window's close button (the
#                             program draws its windows' captions itself)
#   dde TOPIC KIND TEXT       a client connects on TOPIC, sends the
#                             transaction (execute or request) and reads
#                             its answer (the line "answer: ANSWER" after
#                             it): ack, nack 0xCODE, data TEXT, pending,
#                             none, closed (corpus/xsession.py)
#   ended                     waits until the program ended ("ended: CODE"
#                             or "ended: no")
#   rows TABLE N FIELD|...    the last N records of the table of the copied
#                             sample (the first -N for a negative N), read
#                             by zet_rows once the program ended (or
#                             was ended): one line each, "row: " and the
#                             fields' texts joined by "|"
# What always holds: every wait is for an event (a window, the program's
# idle look, a frame), never a fixed time, and gives up after its deadline
# (stretched by ZET_TEST_PATIENCE); the transcript then says "missing",
# "stays" or "none". The transcript is the script with each answer as it
# happened; ZET_CORPUS_RECORD records it over the script instead of
# comparing, keeping what was written by hand (corpus/xsession.py). A key is pressed only once the program waits for input again
# (the screen settled after the key before, zet_xsettle), so a key never
# meets a window the one before has yet to open.
import os, subprocess, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xsession import (Client, box, nobox, settle, start_display, start_program, stop_display, stop_program,  # noqa: E402
                      until, window, xdotool)

def dde(endpoint, topic, kind, text):
    try:
        c = Client(endpoint, topic)
    except OSError:
        return "closed"
    try:
        got = c.next()
        if got != "ack": return "connect " + got
        c.send(kind, text)
        return c.next()
    finally:
        c.sock.close()


SETTLE = []


def settled(*command):
    # The program drew what the last input (or the command given) brought
    # and draws nothing more: the screen holds one picture (zet_xsettle).
    subprocess.run(SETTLE + (["--"] + list(command) if command else []), capture_output=True)


def rows(reader, table, count, fields):
    # The records, read by zet_rows in a process of its own (an engine built
    # with sanitizers is read through a program built alike).
    got = subprocess.run([reader, table, str(count)] + [f.encode("cp1252") for f in fields], capture_output=True)
    return got.stdout.decode("cp1252").splitlines()


def run_script(path, program, sample, reader):
    work, run, endpoint = start_program(program, sample, "wincorpus.")
    out = []
    try:
        if not endpoint:
            return "qmkrun32 did not come up\n"
        settled()
        for line in open(path, encoding="utf-8").read().splitlines():
            words = line.split(" ")
            op = words[0]
            if op == "key":
                for key in words[1:]:
                    settled("xdotool", "key", key)
                out.append(line)
            elif op == "type":
                settled("xdotool", "type", " ".join(words[1:]))
                out.append(line)
            elif op == "shows":
                caption = " ".join(words[1:])
                out.append(line if until(lambda: window(caption)) else "shows %s missing" % caption)
            elif op == "title":
                out.append(line)
                out.append("shown: " + (xdotool("getwindowname", window(".+").split("\n")[0]) if run.poll() is None
                                        else "(ended)"))
            elif op == "box":
                out.append(box(line, lambda key: xdotool("key", key)))
                settled()
            elif op == "nobox":
                out.append(nobox(line))
            elif op == "close":
                # The close button at the right end of the maximized main
                # window's caption; the pointer leaves it again.
                settled("xdotool", "mousemove", "1012", "10", "click", "1")
                xdotool("mousemove", "1023", "767")
                out.append(line)
            elif op == "dde":
                answer = dde(endpoint, words[1], words[2], " ".join(words[3:]))
                if run.poll() is None: settled()
                out.append(line)
                out.append("answer: " + answer)
            elif op == "ended":
                ended = until(lambda: run.poll() is not None)
                out.append("ended: %s" % (run.returncode if ended else "no"))
            elif op == "rows":
                if run.poll() is None:
                    run.kill()
                    run.wait()
                table = os.path.join(work, "project", words[1] + ".DAT")
                out.append(line)
                out.extend(rows(reader, table, int(words[2]), " ".join(words[3:]).split("|")))
            elif op in ("row:", "answer:", "shown:"):
                continue
            else:
                out.append(line)
    finally:
        stop_program(work, run)
    return "\n".join(out) + "\n"


def main():
    program, sample, reader, SETTLE[:], scripts = sys.argv[1], sys.argv[2], sys.argv[3], [sys.argv[4]], sys.argv[5:]
    xvfb, _ = start_display()
    try:
        failed = settle(scripts, lambda script: run_script(script, program, sample, reader))
    finally:
        stop_display(xvfb)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
