#!/usr/bin/env bash
# How soon a new file can be found: after the first crawl of a fresh home folder, a new
# ~/Documents/newnote.md is created and a keyword query is repeated until it answers with it.
# The delay is the watcher's delivery, the one-second batch delay and the refresh of the file.
#
# usage: bench/file-freshness.sh [path/to/mivora-probe]
# Runs with HOME and the XDG folders in a temporary folder; the real home is never touched.
set -euo pipefail
. "$(dirname "$0")/script-arguments.sh"
check_arguments "" "$@"

probe=${1:-build/bin/mivora-probe}
[ -x "$probe" ] || { echo "no probe at $probe (build it, or pass its path)" >&2; exit 2; }
probe=$(cd "$(dirname "$probe")" && pwd)/$(basename "$probe")

work=$(mktemp -d "${TMPDIR:-/tmp}/mivora-freshness-XXXXXX")
probe_pid=
cleanup() {
  [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/isolated-home.sh"
isolate_home "$work"
mkdir -p "$HOME/Documents" "$HOME/Downloads" "$HOME/Desktop"
for i in $(seq 1 300); do
  echo "meeting notes number $i" > "$HOME/Documents/note-$i.txt"
  echo "download $i" > "$HOME/Downloads/file-$i.txt"
done

note=$HOME/Documents/newnote.md
"$probe" files newnote --home "$HOME" --wait-for "$note" --ready-file "$work/ready" \
  --timeout 30 > "$work/result.json" &
probe_pid=$!

# The ready file appears once the first crawl is done and the watcher runs.
until [ -e "$work/ready" ]; do
  kill -0 "$probe_pid" 2>/dev/null || { echo "the probe ended before it was ready" >&2; exit 1; }
  sleep 0.01
done
created=$(date +%s.%N)
echo "fresh thoughts about the launch" > "$note"
wait "$probe_pid"
probe_pid=
answered=$(date +%s.%N)

if ! grep -q '"found": true' "$work/result.json"; then
  echo "newnote.md was not found within 30 seconds" >&2
  exit 1
fi
probe_seconds=$(sed -n 's/.*"seconds": \([0-9.e+-]*\).*/\1/p' "$work/result.json" | head -n 1)
awk -v a="$created" -v b="$answered" -v p="$probe_seconds" 'BEGIN {
  printf "newnote.md found %.2f s after it was created (the probe polled %.2f s after the crawl)\n", b - a, p
}'
