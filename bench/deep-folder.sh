#!/usr/bin/env bash
# What a very deep folder costs the program's start: a home with ordinary files beside one
# chain of folders named "d", nested DEPTH levels deep with a file at its bottom, is evaluated
# with `orvanta --live-eval` (its first crawl, the file watcher's opening and three queries) at
# two depths. Prints per depth the wall time of the whole evaluation and of its warm-up (up to
# the first query: the crawl and the watcher over the home), the processor time, the peak memory, and whether an
# ordinary file and the file at the bottom were found by name. The warm-up time grows with the
# load beside it; the work behind it should grow with the depth, not its square.
#
# usage: bench/deep-folder.sh [path/to/orvanta] [depth] [second depth]
# Depths 1000 and 2000 by default (a chain of 2,000 such folders is just under the longest path
# the system resolves). Runs with HOME and the XDG folders in a temporary folder; the real home
# is never touched.
set -euo pipefail
. "$(dirname "$0")/script-arguments.sh"
check_arguments "" "$@"

orvanta=${1:-build/bin/orvanta}
depths=("${2:-1000}" "${3:-2000}")
[ -x "$orvanta" ] || { echo "no orvanta at $orvanta (build it, or pass its path)" >&2; exit 2; }
orvanta=$(cd "$(dirname "$orvanta")" && pwd)/$(basename "$orvanta")
bench=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/mivora-deep-folder-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The chain is made folder by folder through descriptors, so any depth can be made at a cost in
# step with it.
make_home() {
  python3 - "$1" "$2" <<'PYTHON'
import os, sys
home, depth = sys.argv[1], int(sys.argv[2])
for relative, text in (("Documents/budget-notes.txt", "quarterly budget"),
                       ("Documents/holiday-plan.txt", "flights and hotels"),
                       ("Projects/ledger/README.md", "ledger tool")):
    os.makedirs(os.path.dirname(os.path.join(home, relative)), exist_ok=True)
    with open(os.path.join(home, relative), "w") as f:
        f.write(text + "\n")
folder = os.open(home, os.O_RDONLY | os.O_DIRECTORY)
for name in ["deep"] + ["d"] * depth:
    os.mkdir(name, dir_fd=folder)
    inner = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=folder)
    os.close(folder)
    folder = inner
with open(os.open("abyssal-treasure.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=folder),
          "w") as f:
    f.write("found at the bottom\n")
os.close(folder)
PYTHON
}

for depth in "${depths[@]}"; do
  run=$work/depth-$depth
  mkdir -p "$run"
  . "$bench/isolated-home.sh"
  isolate_home "$run"
  export XDG_RUNTIME_DIR=$run/runtime
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  make_home "$HOME" "$depth"
  cat > "$run/queries.jsonl" <<'QUERIES'
{"id": "ordinary", "q": "budget notes"}
{"id": "bottom", "q": "abyssal treasure"}
{"id": "bottom-name", "q": "abyssal-treasure.txt"}
QUERIES
  /usr/bin/time -f "%e %U %S %M" -o "$run/time.txt" \
    "$orvanta" --live-eval "$run/queries.jsonl" "$run/report.json" 2> "$run/progress.log" \
    > /dev/null || { cat "$run/progress.log" >&2; exit 1; }
  python3 - "$run/report.json" "$run/time.txt" "$depth" <<'PYTHON'
import json, sys
rows = json.load(open(sys.argv[1]))
elapsed, user, system, peak_kb = open(sys.argv[2]).read().split()[-4:]
elapsed, cpu = float(elapsed), float(user) + float(system)
# The run waits 2 s after its warm-up, then per query 0.3 s on an empty field, the query's
# settling time, 1.5 s of quiet and a last poll of 0.1 s.
queries = sum(0.3 + r["settledMs"] / 1000 + 1.5 + 0.1 for r in rows)
warm_up = elapsed - 2 - queries
def found(row_id, name):
    row = next((r for r in rows if r["id"] == row_id), None)
    return bool(row) and any(res.get("path", "").endswith("/" + name) for res in row["results"])
print("depth %5s: evaluation %6.1f s, warm-up %6.1f s, CPU %6.1f s, peak memory %4d MB, "
      "ordinary file %s, bottom file %s"
      % (sys.argv[3], elapsed, warm_up, cpu, int(peak_kb) // 1024,
         "found" if found("ordinary", "budget-notes.txt") else "MISSING",
         "found" if found("bottom", "abyssal-treasure.txt")
                    or found("bottom-name", "abyssal-treasure.txt") else "not found"))
PYTHON
done
