#!/usr/bin/env bash
# Indexes one tree with recollindex (full text), updatedb (names only) and Orvanta's crawl,
# and prints for each: wall time (with the load average at its end), CPU seconds, peak
# resident memory, bytes written to storage and the size of the index it leaves. A tool that
# is not installed is skipped. Every tool's index and configuration live in a temporary
# folder; HOME and the XDG folders point there too, so the real home is never touched.
#
# usage: bench/compare-indexers.sh [path/to/mivora-probe] <entries | tree folder>
# A number generates a home of that many entries (bench/generate-home.py); a folder is
# indexed as it is. TMPDIR chooses where the indexes are written; INDEXERS names the tools
# to run (default "recollindex updatedb orvanta").
set -euo pipefail
. "$(dirname "$0")/script-arguments.sh"
check_arguments "" "$@"

if [ $# -ge 2 ]; then probe=$1; shift; else probe=build/bin/mivora-probe; fi
target=${1:?usage: bench/compare-indexers.sh [path/to/mivora-probe] <entries | tree folder>}
bench=$(cd "$(dirname "$0")" && pwd)
[ -x "$probe" ] && probe=$(cd "$(dirname "$probe")" && pwd)/$(basename "$probe")

work=$(mktemp -d "${TMPDIR:-/tmp}/mivora-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$bench/isolated-home.sh"
isolate_home "$work"
mkdir -p "$HOME"

if [[ $target =~ ^[0-9]+$ ]]; then
  tree=$work/tree
  python3 "$bench/generate-home.py" "$tree" "$target" >/dev/null
else
  tree=$(cd "$target" && pwd)
fi
# Every tool reads the files from the page cache, not only the ones that come after the first.
tar -cf - -C "$tree" . 2>/dev/null | cat >/dev/null
echo "tree: $tree ($(find "$tree" | wc -l) entries)"

# Runs a command and prints one line of its cost and its index's size, the children's
# resource use being read around it (bytes written are the block outputs, in 512-byte units,
# as the kernel accounts them to the process and its children).
measure() {
  local name=$1 index=$2
  shift 2
  python3 - "$name" "$index" "$@" <<'PYTHON'
import os, resource, subprocess, sys, time
name, index, command = sys.argv[1], sys.argv[2], sys.argv[3:]
before = resource.getrusage(resource.RUSAGE_CHILDREN)
started = time.monotonic()
result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
wall = time.monotonic() - started
after = resource.getrusage(resource.RUSAGE_CHILDREN)
if result.returncode != 0:
    sys.stderr.write(result.stderr.decode(errors="replace")[-2000:])
    sys.exit("%s failed (exit %d)" % (name, result.returncode))
size = 0
if os.path.isdir(index):
    for folder, _, names in os.walk(index):
        size += sum(os.path.getsize(os.path.join(folder, n)) for n in names)
elif os.path.exists(index):
    size = os.path.getsize(index)
cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
written = (after.ru_oublock - before.ru_oublock) * 512
print("| %-12s | %8.1f | %8.1f | %6d | %10.1f | %9.1f | %6.2f | %s |"
      % (name, wall, cpu, after.ru_maxrss // 1024, written / 1e6, size / 1e6,
         written / max(size, 1), " ".join("%.1f" % v for v in os.getloadavg())))
PYTHON
}

wanted() { [[ " ${INDEXERS:-recollindex updatedb orvanta} " == *" $1 "* ]]; }

echo "| tool         |   wall s |    CPU s | RSS MB | written MB |  index MB | × index | load at end |"
echo "|--------------|----------|----------|--------|------------|-----------|---------|-------------|"

if ! wanted recollindex; then
  :
elif command -v recollindex >/dev/null; then
  mkdir -p "$work/recoll"
  printf 'topdirs = %s\n' "$tree" >"$work/recoll/recoll.conf"
  measure recollindex "$work/recoll/xapiandb" recollindex -c "$work/recoll"
else
  echo "recollindex: not installed, skipped"
fi

if ! wanted updatedb; then
  :
elif command -v updatedb >/dev/null; then
  measure updatedb "$work/plocate.db" \
    updatedb -U "$tree" -o "$work/plocate.db" -l no --prune-bind-mounts no --prunepaths ""
else
  echo "updatedb: not installed, skipped"
fi

if ! wanted orvanta; then
  :
elif [ -x "$probe" ]; then
  measure orvanta "$work/index.sqlite" "$probe" index crawl --home "$tree" --db "$work/index.sqlite"
else
  echo "orvanta: no probe at $probe (build mivora-probe), skipped"
fi
