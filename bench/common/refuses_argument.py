#!/usr/bin/env python3
# Checks that a benchmark refuses an argument it does not know:
#
#   refuses_argument.py BENCHMARK [PREFIX...]
#
# runs the benchmark (behind PREFIX, e.g. xvfb-run) in an empty folder of its
# own with `--help` and then `--no-such-option`, and expects each run to exit
# with code 2, to print a usage line to stderr and to leave the folder empty:
# an argument taken for a work folder or a size would create files or run.
import os
import subprocess
import sys
import tempfile


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: refuses_argument.py BENCHMARK [PREFIX...]")
    benchmark, prefix = sys.argv[1], sys.argv[2:]
    failures = []
    for argument in ("--help", "--no-such-option"):
        with tempfile.TemporaryDirectory(prefix="refuses_argument.") as folder:
            run = subprocess.run(prefix + [benchmark, argument], cwd=folder, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True, errors="replace", timeout=120)
            left = os.listdir(folder)
            if run.returncode != 2:
                failures.append("%s: exit code %d, expected 2" % (argument, run.returncode))
            if "usage:" not in run.stderr:
                failures.append("%s: no usage on stderr (%r)" % (argument, run.stderr[-300:]))
            if left:
                failures.append("%s: left %s in the folder it ran in" % (argument, ", ".join(sorted(left))))
    for line in failures:
        print("FAILED " + line)
    if failures:
        sys.exit(1)


if __name__ == "__main__":
    main()
