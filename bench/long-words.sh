#!/usr/bin/env bash
# Long requests: the time and peak memory of one request of a single long word (1,000, 10,000
# and 100,000 characters of letters, hexadecimal, letters beyond ASCII and a camelCase
# identifier, and a snake_case one), each asked alone in its own run of `orvanta --live-eval`
# over a generated home (bench/generate-home.py), beside a short request asked the same way.
# Prints, per request, its settled time (from typing to the settled answer, from the report;
# the evaluation waits at most 3 s), the run's peak resident memory, both beyond the short
# request's, the whole run's time, its number of rows and the failures the program got past.
# A long word answers within 1 s and 100 MB of the short request.
#
# usage: bench/long-words.sh [path/to/orvanta] [entries]
# Runs with HOME and the XDG folders in a temporary folder; the real home is never touched.
set -euo pipefail
. "$(dirname "$0")/script-arguments.sh"
check_arguments "" "$@"

orvanta=${1:-build/bin/orvanta}
entries=${2:-20000}
[ -x "$orvanta" ] || { echo "no orvanta at $orvanta (build it, or pass its path)" >&2; exit 2; }
orvanta=$(cd "$(dirname "$orvanta")" && pwd)/$(basename "$orvanta")

work=$(mktemp -d "${TMPDIR:-/tmp}/mivora-long-words-XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/isolated-home.sh"
isolate_home "$work"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
python3 "$(dirname "$0")/generate-home.py" "$HOME" "$entries" >&2

python3 - "$orvanta" "$work" <<'PYTHON'
import json, os, resource, signal, subprocess, sys, threading, time

# A run that takes longer than this is stopped and told as failed; one that asks more address
# space than this sees its allocations fail (the "got past" column names what the program got
# past), so a program whose memory runs away cannot take a shared machine down.
PATIENCE_SECONDS = 300
ADDRESS_SPACE = 2 << 30

orvanta, work = sys.argv[1], sys.argv[2]

def repeated(piece, characters, per_piece):
    return piece * (characters // per_piece + 1)

shapes = {
    "letters": lambda n: "a" * n,
    "hexadecimal": lambda n: repeated("3f9a0c7be14d5862", n, 16)[:n],
    "cyrillic": lambda n: "ж" * n,
    "accented": lambda n: "é" * n,
    "camelCase": lambda n: repeated("fooBarBaz", n, 9)[:n],
    "snake_case": lambda n: repeated("foo_bar_baz_", n, 12)[:n],
}

def ask(query):
    """One run of the program with one request: (settled ms, peak resident MB, rows, the
    failures it got past)."""
    queries = os.path.join(work, "queries.jsonl")
    report = os.path.join(work, "report.json")
    with open(queries, "w") as out:
        out.write(json.dumps({"id": "q", "q": query}) + "\n")
    limit = lambda: resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))
    errors = open(os.path.join(work, "stderr"), "w")
    child = subprocess.Popen([orvanta, "--live-eval", queries, report], preexec_fn=limit,
                             stdout=subprocess.DEVNULL, stderr=errors)
    timer = threading.Timer(PATIENCE_SECONDS, lambda: child.send_signal(signal.SIGKILL))
    timer.start()
    started = time.monotonic()
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - started
    timer.cancel()
    if os.waitstatus_to_exitcode(status) != 0:
        with open(os.path.join(work, "stderr")) as told:
            sys.stderr.write(told.read()[-300:])
        return None
    with open(report) as answer:
        row = json.load(answer)[0]
    with open(os.path.join(work, "stderr")) as told:
        got_past = told.read().rstrip().rsplit("\n", 1)[-1].replace("failures got past: ", "")
    # A row recorded at the evaluation's time limit holds what was shown then (maybe an earlier
    # query's rows), not an answer.
    rows = len(row.get("results", [])) if row.get("settled", True) else "unsettled"
    return (row["settledMs"], usage.ru_maxrss / 1024, rows, got_past, seconds)

ask("budget report")  # the first run crawls the home; the runs after it find the index made
short = ask("budget report")
if short is None:
    sys.exit("the short request failed")
print("%-12s %8s %10s %9s %9s %7s %5s  %s" % ("shape", "chars", "settled", "+ms", "+MB",
                                                "run", "rows", "got past"))
print("%-12s %8d %8.0fms %9s %9s %6.1fs %5s  %s" % ("short", 13, short[0], "",
                                                   "%.0f MB" % short[1], short[4], short[2],
                                                   short[3]))
for name, make in shapes.items():
    for characters in (1_000, 10_000, 100_000):
        found = ask(make(characters))
        if found is None:
            print("%-12s %8d   failed (out of memory, or past %d s)" % (name, characters,
                                                                     PATIENCE_SECONDS))
            continue
        print("%-12s %8d %8.0fms %+9.0f %+9.1f %6.1fs %5s  %s" % (
            name, characters, found[0], found[0] - short[0], found[1] - short[1], found[4],
            found[2], found[3]))
        sys.stdout.flush()
PYTHON
