# What the corpus runners that drive the real qmkrun32 on an X server share:
# the display they start, the DDE frames they speak, the waits for events,
# and how a script's transcript is compared with the script or recorded
# over it.
#
# What holds for every runner that uses it:
# - The display is an Xvfb of the runner's own with the German keyboard
#   layout (the program's keys are German ones); DISPLAY names it in this
#   process's environment from start_display on.
# - A wait (until) is for an event that the caller's done() looks at, never
#   a fixed time; it gives up after its deadline, stretched by
#   ZET_TEST_PATIENCE and by the machine's load.
# - A transcript has one line for each line of its script. Recording
#   (ZET_CORPUS_RECORD=1) writes it over the script, except the answer
#   after a "# by hand: why" line, which was written by hand for a fault
#   not mended yet and stays; a script named in ZET_CORPUS_RECORD (its file
#   name, with or without its extension, comma-separated) is recorded
#   whole, marks and all.
import difflib, os, select, struct, subprocess, sys, time

PATIENCE = float(os.environ.get("ZET_TEST_PATIENCE", "1")) * max(1.0, os.getloadavg()[0] / (os.cpu_count() or 1))


def frame(kind, seq, fmt, text, data):
    # One DDE frame as the program's sockets carry it.
    tb = text.encode("cp1252")
    payload = struct.pack("<HH", fmt, len(tb)) + tb + data
    return struct.pack("<IHI", len(payload), kind, seq) + payload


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


def until(done, step=0.05):
    # Looks again and again until done() holds or the deadline passes;
    # answers whether it held.
    deadline = time.time() + 30 * PATIENCE
    while not done():
        if time.time() >= deadline: return False
        select.select([], [], [], step)
    return True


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
