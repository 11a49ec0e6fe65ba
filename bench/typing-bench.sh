#!/usr/bin/env bash
# The typing benchmark on a generated home: the launcher view model over the program's own
# services, each fixed request typed one character at a time, every keystroke waited on until
# its search ends (bench/typing/). A home folder holds the tree (home/) and its data folder
# (data/, the XDG folders with the index); the real home is never touched.
#
# usage: bench/typing-bench.sh prepare <folder> <entries> [probe]
#          generates the tree with bench/generate-home.py (hard links of this computer's
#          files) and crawls it with the probe's `index crawl` into the index the launcher
#          opens; prints the crawl's figures and the load.
#        bench/typing-bench.sh run <folder> [rounds] [mivora_typing_bench]
#          types the requests (3 rounds by default) and prints p50/p95/max per round, their
#          medians and the slowest requests, with the load before and after; the keystroke
#          lines stay in <folder>/data/typing-<time>.jsonl, or in $TYPING_OUT when it names a
#          folder (a shared home then gets no files of the run beside its index).
#          With $TYPING_LARGE_COPY set to a number of megabytes (5, say), a copy of log lines
#          that large sits in the clipboard history while the requests are typed, and two
#          requests that ask the clipboard ("lorem ipsum", "copied lorem") are typed too.
#          With $TYPING_HISTORY_COPIES set as well (99 fills the history), that many copies
#          of 1 MB each are kept before it.
# Run it without nice: it measures time.
set -euo pipefail
. "$(dirname "$0")/script-arguments.sh"
check_arguments "" "$@"

bench=$(cd "$(dirname "$0")" && pwd)
command=${1:-}
folder=${2:-}
[ -n "$command" ] && [ -n "$folder" ] || { script_usage >&2; exit 2; }
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)

point_home() {
  export HOME=$folder/home
  export XDG_DATA_HOME=$folder/data/share XDG_CONFIG_HOME=$folder/data/config
  export XDG_CACHE_HOME=$folder/data/cache XDG_STATE_HOME=$folder/data/state
  export XDG_RUNTIME_DIR=$folder/data/runtime
  mkdir -p "$HOME" "$XDG_DATA_HOME/Mivora" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" \
    "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  # No desktop session: the launcher's sources see no display and no session bus.
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
}

load() { cut -d' ' -f1-3 /proc/loadavg; }

prepare() {
  local entries=$1 probe=${2:-$bench/../build/bin/mivora-probe}
  [ -x "$probe" ] || { echo "no probe at $probe" >&2; exit 2; }
  point_home
  python3 "$bench/generate-home.py" "$HOME" "$entries"
  local index=$XDG_DATA_HOME/Mivora/mivora-index.sqlite
  echo "load before the crawl: $(load)"
  "$probe" index crawl --home "$HOME" --db "$index" > "$folder/data/crawl.json"
  echo "load after the crawl: $(load)"
  python3 - "$folder/data/crawl.json" <<'PYTHON'
import json, sys
run = json.load(open(sys.argv[1]))
cost, index = run["process"], run["indexBytes"]
print("crawl: %d entries written, wall %.0f s, CPU %.0f s, peak memory %d MB, written %.0f MB "
      "(%.2f x the index), index %.0f MB"
      % (run["written"], run["elapsedMs"] / 1000, cost["userSeconds"] + cost["systemSeconds"],
         cost["peakResidentKB"] // 1024, cost["write_bytes"] / 1e6,
         cost["write_bytes"] / max(index, 1), index / 1e6))
PYTHON
}

run() {
  local rounds=${1:-3} program=${2:-$bench/../build/bin/mivora_typing_bench}
  [ -x "$program" ] || { echo "no typing benchmark at $program" >&2; exit 2; }
  point_home
  [ -s "$XDG_DATA_HOME/Mivora/mivora-index.sqlite" ] ||
    { echo "no index in $folder: run prepare first" >&2; exit 2; }
  local out=${TYPING_OUT:-$folder/data}
  mkdir -p "$out"
  local lines=$out/typing-$(date +%Y%m%d-%H%M%S).jsonl
  echo "load before: $(load)"
  local copy=()
  [ -z "${TYPING_LARGE_COPY:-}" ] || copy=(--large-copy "$TYPING_LARGE_COPY")
  [ -z "${TYPING_HISTORY_COPIES:-}" ] || copy+=(--history-copies "$TYPING_HISTORY_COPIES")
  "$program" --home "$folder" "$lines" --rounds "$rounds" "${copy[@]}" 2> "$out/typing.log" ||
    { cat "$out/typing.log" >&2; exit 1; }
  echo "load after: $(load)"
  python3 "$bench/typing-report.py" "$lines"
}

case $command in
  prepare) prepare "${@:3}" ;;
  run) run "${@:3}" ;;
  *) echo "unknown command $command" >&2; script_usage >&2; exit 2 ;;
esac
