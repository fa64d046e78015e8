#!/usr/bin/env python3
# The cost check of one benchmark: runs it once under callgrind at its smoke
# size and compares the instructions of our side of each phase with the
# count on record.
#
#   cost_check.py RECORDS -- BENCHMARK [ARGUMENT...]
#
# What holds:
#   - callgrind starts with instrumentation off; the benchmark's OurSide
#     brackets (bench/common/cost.h) turn it on for our side of each phase
#     and dump its instructions as "phase NAME". Nothing else is counted:
#     not the peer, not the setup, not the other repetitions; the dumps of
#     one phase's pieces (OurSide with `every`) are added up. A count does
#     not drift with the machine's load; it changes with the code and the
#     compiler (the records are a GCC Release tree's);
#   - RECORDS holds one line per phase, "COUNT<TAB>PHASE", below comment
#     lines ('#') that say where the counts come from and why a count
#     changed. A phase counted more than 10% above its record fails, named
#     with its record and its count; so does a phase on record that the run
#     did not count and a phase counted that has no record; a phase below
#     its record is printed and passes;
#   - ZET_COST_RECORD=1 writes the counts of this run into RECORDS instead
#     (comment lines kept), and passes; the commit that changes a record
#     says why the new cost is right;
#   - the benchmark failing (exit code not 0) fails the check.
import glob
import os
import subprocess
import sys
import tempfile

TOLERANCE = 1.10


def read_records(path):
    comments, counts = [], {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if not line.strip() or line.startswith("#"):
                    comments.append(line)
                    continue
                count, phase = line.split("\t", 1)
                counts[phase] = int(count)
    return comments, counts


def count_phases(command, folder):
    out = os.path.join(folder, "callgrind.out")
    run = subprocess.run(
        ["valgrind", "--tool=callgrind", "--instr-atstart=no", "--callgrind-out-file=" + out,
         "--dump-instr=no", "--dump-line=no", "--compress-strings=no", "--compress-pos=no", "-q"] + command,
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        sys.exit("the benchmark failed under callgrind (exit code %d)" % run.returncode)
    counts = {}
    for dump in glob.glob(out + "*"):
        phase, total = None, None
        with open(dump, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("desc: Trigger: Client Request: phase "):
                    phase = line.split("phase ", 1)[1].rstrip("\n")
                elif line.startswith("summary:") or line.startswith("totals:"):
                    total = int(line.split()[1])
        if phase is not None:
            counts[phase] = counts.get(phase, 0) + (total or 0)
    return counts


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.exit("usage: cost_check.py RECORDS -- BENCHMARK [ARGUMENT...]")
    records, command = sys.argv[1], sys.argv[3:]
    with tempfile.TemporaryDirectory(prefix="cost_check.") as folder:
        counts = count_phases(command, folder)
    if not counts:
        sys.exit("no phase was counted: does the benchmark bracket its phases, and was it built with callgrind.h?")
    comments, recorded = read_records(records)
    if os.environ.get("ZET_COST_RECORD") == "1":
        with open(records, "w", encoding="utf-8") as f:
            for line in comments:
                f.write(line + "\n")
            for phase in sorted(counts):
                f.write("%d\t%s\n" % (counts[phase], phase))
        print("recorded %d phases in %s" % (len(counts), records))
        return
    failures = []
    for phase in sorted(set(counts) | set(recorded)):
        if phase not in counts:
            failures.append("phase '%s': record %d, not counted in this run" % (phase, recorded[phase]))
            continue
        if phase not in recorded:
            failures.append("phase '%s': count %d, no record" % (phase, counts[phase]))
            continue
        count, record = counts[phase], recorded[phase]
        ratio = count / max(record, 1)
        line = "phase '%s': record %d, count %d (%.3f of its record)" % (phase, record, count, ratio)
        if count > record * TOLERANCE:
            failures.append(line + ", more than 10% over")
        else:
            print(line)
    for line in failures:
        print("FAILED " + line)
    if failures:
        print("(ZET_COST_RECORD=1 records this run's counts in %s; say in the commit why they are right)" % records)
        sys.exit(1)


if __name__ == "__main__":
    main()
