#!/usr/bin/env python3
"""Summarises the typing benchmark's keystroke lines (bench/typing-bench.sh writes them).

usage: bench/typing-report.py <keystrokes.jsonl>...
       bench/typing-report.py --compare <before.jsonl> <after.jsonl>

For each file: per round, p50/p95/max of the milliseconds from a keystroke to the first paint
of its rows ("paint") and to the end of its search ("settled"), and the CPU time all of the
program's threads spent meanwhile ("cpu", in lines that carry it); then the medians over the
rounds, and the slowest requests (each request's slowest keystroke, median over the rounds).
--compare says whether both runs showed the same rows in the same order after every keystroke
of their first round.
"""
import argparse
import collections
import json
import math
import statistics
import sys

SLOWEST_SHOWN = 8


def percentile(values, p):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(p / 100 * len(ordered)) - 1)]


def read(path):
    return [json.loads(line) for line in open(path) if line.strip()]


def stats(values):
    return percentile(values, 50), percentile(values, 95), max(values)


def summarise(path):
    lines = read(path)
    rounds = collections.defaultdict(list)
    for line in lines:
        rounds[line["round"]].append(line)
    per_round = {}
    for number, keys in sorted(rounds.items()):
        paint = [k.get("paintMs", k["endMs"]) for k in keys]
        settled = [k["endMs"] for k in keys]
        cpu = [k.get("cpuMs", 0) for k in keys]
        per_round[number] = stats(paint) + stats(settled) + stats(cpu)
        timeouts = sum(k["timedOut"] for k in keys)
        print("%s round %d: %d keystrokes%s  paint p50/p95/max %.0f/%.0f/%.0f ms  settled "
              "%.0f/%.0f/%.0f ms  cpu %.0f/%.0f/%.0f ms"
              % (path, number, len(keys), " (%d timed out)" % timeouts if timeouts else "",
                 *per_round[number]))
    medians = [statistics.median(r[i] for r in per_round.values()) for i in range(9)]
    print("median of %d rounds: paint p50/p95/max %.0f/%.0f/%.0f ms  settled %.0f/%.0f/%.0f ms  "
          "cpu %.0f/%.0f/%.0f ms" % (len(per_round), *medians))
    slowest = collections.defaultdict(lambda: collections.defaultdict(lambda: (0, "", 0)))
    for line in lines:
        worst = slowest[line["request"]][line["round"]]
        if line["endMs"] > worst[0]:
            slowest[line["request"]][line["round"]] = (line["endMs"], line["typed"],
                                                       line.get("cpuMs", 0))
    ranked = sorted(((statistics.median(v[0] for v in by_round.values()),
                      max(by_round.values())[1],
                      statistics.median(v[2] for v in by_round.values()), request)
                     for request, by_round in slowest.items()), reverse=True)
    print("slowest requests (slowest keystroke, settled and its cpu, median over rounds):")
    for ms, typed, cpu, request in ranked[:SLOWEST_SHOWN]:
        print("  %-26s %6.0f ms  cpu %4.0f ms  at %r" % (request, ms, cpu, typed))


def compare(before_path, after_path):
    def first_round(path):
        return {(k["request"], k["typed"]): k["rows"] for k in read(path) if k["round"] == 0}
    before, after = first_round(before_path), first_round(after_path)
    differing = [key for key in before if key in after and before[key] != after[key]]
    print("%d keystrokes compared, %d with other rows or order" % (len(before), len(differing)))
    for request, typed in differing:
        print("  %s %r" % (request, typed))
    return 1 if differing else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("keystrokes", nargs="*")
    parser.add_argument("--compare", nargs=2, metavar=("BEFORE", "AFTER"))
    options = parser.parse_args()
    if options.compare and not options.keystrokes:
        sys.exit(compare(*options.compare))
    if options.compare or not options.keystrokes:
        parser.error("give keystroke files, or --compare with two of them")
    for path in options.keystrokes:
        summarise(path)


if __name__ == "__main__":
    main()
