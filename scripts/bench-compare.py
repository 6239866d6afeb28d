#!/usr/bin/env python3
"""Compares benchmark binaries on a noisy machine.

Runs the given Google Benchmark binaries one after the other, several rounds,
pinned to one core, and prints for every benchmark the best and the median of
one counter per binary. Alternating the binaries spreads bursts of outside
load over all of them; the best figure (the lowest, or the highest for a
rate per second) is the one least disturbed.

  scripts/bench-compare.py FILTER COUNTER BINARY [BINARY ...]
  e.g. scripts/bench-compare.py 'Blocks8' ns_per_pixel old/decode_bench new/decode_bench

ROUNDS (default 5) sets the rounds, CPU (default 7) the core.
"""
import collections
import csv
import io
import os
import subprocess
import sys


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    pattern, counter, binaries = sys.argv[1], sys.argv[2], sys.argv[3:]
    rounds = int(os.environ.get("ROUNDS", "5"))
    core = os.environ.get("CPU", "7")
    figures = collections.OrderedDict()
    for _ in range(rounds):
        for binary in binaries:
            out = subprocess.run(["taskset", "-c", core, binary, "--benchmark_min_time=0.15",
                                  "--benchmark_filter=" + pattern, "--benchmark_format=csv"],
                                 capture_output=True, text=True).stdout
            header = None
            for row in csv.reader(io.StringIO(out)):
                if row and row[0] == "name":
                    header = row
                elif header and row and counter in header and row[header.index(counter)]:
                    value = float(row[header.index(counter)])
                    figures.setdefault(row[0], collections.OrderedDict()).setdefault(binary, []).append(value)
    # Rates (bytes_per_second, items_per_second) are best when highest.
    best = max if counter.endswith("per_second") else min
    for name, per_binary in figures.items():
        cells = ["%s best %.4g median %.4g" % (os.path.basename(b), best(v), sorted(v)[len(v) // 2])
                 for b, v in per_binary.items()]
        print("%-34s %s" % (name, "  ".join(cells)))


if __name__ == "__main__":
    main()
