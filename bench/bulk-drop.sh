#!/usr/bin/env bash
# How soon a bulk change can be found: after the first crawl of a generated home folder, 1,500
# new files are written into an existing folder (~/Documents/Inbox) and a keyword query naming
# the last of them is repeated until it answers with it. The watcher reports every file on its
# own; the batch is applied in path order, so the last file is found only when all are in.
# The delay is the watcher's delivery, the one-second batch delay and the refresh of each file.
#
# usage: bench/bulk-drop.sh [path/to/mivora-probe] [file count] [dropped count] [timeout seconds]
# Runs with HOME and the XDG folders in a temporary folder; the real home is never touched.
set -euo pipefail
. "$(dirname "$0")/script-arguments.sh"
check_arguments "" "$@"

probe=${1:-build/bin/mivora-probe}
file_count=${2:-100000}
dropped=${3:-1500}
timeout=${4:-120}
[ -x "$probe" ] || { echo "no probe at $probe (build it, or pass its path)" >&2; exit 2; }
probe=$(cd "$(dirname "$probe")" && pwd)/$(basename "$probe")

work=$(mktemp -d "${TMPDIR:-/tmp}/mivora-bulk-drop-XXXXXX")
probe_pid=
cleanup() {
  [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/isolated-home.sh"
isolate_home "$work"
mkdir -p "$HOME/Documents/Inbox"

python3 - "$HOME" "$file_count" <<'PYTHON'
import os, random, sys
home, total = sys.argv[1], int(sys.argv[2])
rng = random.Random(25)
words = ("alpha budget meeting notes project plan draft final review summary invoice receipt "
         "contract proposal design roadmap launch release migration database parser server "
         "client network cache index search ranking query token travel recipe garden").split()
extensions = ["txt", "md", "py", "json", "csv", "log"]
for n in range(total):
    folder = os.path.join(home, "Documents", "Archive %d" % (n // 2000), "Part %d" % (n // 100))
    if n % 100 == 0:
        os.makedirs(folder, exist_ok=True)
    name = "%s-%s-%d.%s" % (rng.choice(words), rng.choice(words), n, extensions[n % 6])
    with open(os.path.join(folder, name), "w") as f:
        f.write(" ".join(rng.choice(words) for _ in range(60)))
PYTHON

last=$(printf 'dropnote%04d' $((dropped - 1)))
note=$HOME/Documents/Inbox/$last.txt
"$probe" files "$last" --home "$HOME" --wait-for "$note" --ready-file "$work/ready" \
  --timeout "$timeout" > "$work/result.json" &
probe_pid=$!

# The ready file appears once the first crawl is done and the watcher runs.
until [ -e "$work/ready" ]; do
  kill -0 "$probe_pid" 2>/dev/null || { echo "the probe ended before it was ready" >&2; exit 1; }
  sleep 0.05
done
created=$(date +%s.%N)
python3 - "$HOME/Documents/Inbox" "$dropped" <<'PYTHON'
import os, sys
for i in range(int(sys.argv[2])):
    with open(os.path.join(sys.argv[1], "dropnote%04d.txt" % i), "w") as f:
        f.write("dropped file %d about the quarterly budget\n" % i)
PYTHON
written=$(date +%s.%N)
wait "$probe_pid"
probe_pid=
answered=$(date +%s.%N)

if ! grep -q '"found": true' "$work/result.json"; then
  echo "$last.txt was not found within $timeout seconds" >&2
  exit 1
fi
awk -v a="$created" -v w="$written" -v b="$answered" -v n="$dropped" -v f="$file_count" 'BEGIN {
  printf "%d files dropped into a home of %d files: all found %.2f s after the first was written (writing took %.2f s)\n", n, f, b - a, w - a
}'
