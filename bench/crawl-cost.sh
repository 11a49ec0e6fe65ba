#!/usr/bin/env bash
# What a first crawl of a generated home costs, in measures the machine's load does not move:
# CPU seconds (the document readers' included), peak memory, bytes written (to the storage
# layer and through write calls) against the size of the index it leaves; then the same for a
# crawl of the unchanged tree. The wall time is printed with the load average, as it depends on
# both.
#
# usage: bench/crawl-cost.sh [path/to/mivora-probe] [entries] [--copy]
# --copy makes every file anew (born now) instead of hard-linking this computer's files.
# Runs with HOME and the XDG folders in a temporary folder; the real home is never touched.
set -euo pipefail
. "$(dirname "$0")/script-arguments.sh"
check_arguments "--copy" "$@"

probe=${1:-build/bin/mivora-probe}
entries=${2:-100000}
copy=${3:-}
[ -x "$probe" ] || { echo "no probe at $probe (build it, or pass its path)" >&2; exit 2; }
probe=$(cd "$(dirname "$probe")" && pwd)/$(basename "$probe")
bench=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/mivora-crawl-cost-XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$bench/isolated-home.sh"
isolate_home "$work"
mkdir -p "$HOME"
python3 "$bench/generate-home.py" "$HOME" "$entries" $copy

summary() {
  python3 - "$1" "$2" <<'PYTHON'
import json, os, sys
run = json.load(open(sys.argv[1]))
cost = run["process"]
index = run["indexBytes"]
readers = cost.get("readersUserSeconds", 0) + cost.get("readersSystemSeconds", 0)
print("%s: %d entries written, index %.1f MB, written %.1f MB (%.2f x index; %.1f MB by write "
      "calls), CPU %.1f s (user %.1f, system %.1f; document readers %.1f), peak memory %d MB "
      "(document readers %d MB), wall %.1f s at load %s"
      % (sys.argv[2], run["written"], index / 1e6, cost["write_bytes"] / 1e6,
         cost["write_bytes"] / max(index, 1), cost["wchar"] / 1e6,
         cost["userSeconds"] + cost["systemSeconds"] + readers, cost["userSeconds"],
         cost["systemSeconds"], readers, cost["peakResidentKB"] // 1024,
         cost.get("readersPeakResidentKB", 0) // 1024, run["elapsedMs"] / 1000,
         " ".join("%.1f" % value for value in os.getloadavg())))
PYTHON
}

"$probe" index crawl --home "$HOME" --db "$work/index.sqlite" > "$work/first.json"
summary "$work/first.json" "first crawl"
"$probe" index crawl --home "$HOME" --db "$work/index.sqlite" > "$work/again.json"
summary "$work/again.json" "unchanged tree"
