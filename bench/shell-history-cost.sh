#!/usr/bin/env bash
# What `mivora-probe shell-history` costs on a large zsh history: real zsh writes a seed history
# (extended format, commands of one and of several lines), which is grown to the given size in
# the same shape: each seed command again with a number in it, later times, every third entry a
# repeat of one a few thousand entries before. The probe then reads it `runs` times; each run
# prints the load (uptime), wall time, processor time (user + system) and peak resident memory,
# and the medians follow.
#
# usage: bench/shell-history-cost.sh [path/to/mivora-probe] [megabytes, default 300] [runs, default 3]
# Runs with HOME and the XDG folders in a temporary folder; the real home is never touched.
# Needs zsh, python3 and GNU time (/usr/bin/time).
set -euo pipefail
. "$(dirname "$0")/script-arguments.sh"
check_arguments "" "$@"

probe=${1:-build/bin/mivora-probe}
megabytes=${2:-300}
runs=${3:-3}
[ -x "$probe" ] || { echo "no mivora-probe at $probe (build it, or pass its path)" >&2; exit 2; }
for tool in zsh /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/mivora-shell-history-cost-XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/isolated-home.sh"
isolate_home "$work"
mkdir -p "$HOME"
unset HISTFILE

# The seed: zsh's own history file. "@N@" is replaced by a number when the history grows.
zsh -f -i -c '
  HISTFILE=$HOME/seed HISTSIZE=1000 SAVEHIST=1000
  setopt EXTENDED_HISTORY
  print -s "git commit -m \"change @N@\""
  print -s "make -C build/@N@ -j8"
  print -s "docker compose -f stack@N@.yml up -d"
  print -s "rsync -a ./src/module@N@/ backup:/srv/module@N@/"
  print -s "kubectl logs deploy/api-@N@ --since=1h"
  print -s "ssh build@N@.example.org uptime"
  print -s $'"'"'for f in ./src/module@N@/*; do\n  touch "$f"\ndone'"'"'
  print -s "cargo test --package crate@N@"
  print -s $'"'"'cat <<EOF > note@N@.txt\nline one\nline two\nEOF'"'"'
  print -s "vim ~/notes/@N@.md"
  fc -W' </dev/null

# The seed's entries (a line ending in a backslash continues on the next), grown to the size.
python3 - "$HOME/seed" "$HOME/.zsh_history" $((megabytes * 1000 * 1000)) <<'GROW'
import re, sys
seed, entry = [], ""
for line in open(sys.argv[1], encoding="utf-8").read().split("\n")[:-1]:
    entry += ("\n" if entry else "") + line
    if not line.endswith("\\"):
        seed.append(re.sub(r"^: [0-9]+:[0-9]+;", "", entry))
        entry = ""
limit, written, i, chunk = int(sys.argv[3]), 0, 0, []
with open(sys.argv[2], "w", encoding="utf-8") as out:
    while written < limit:
        number = i - 4999 if i % 3 == 2 and i > 5000 else i
        line = ": %d:0;%s\n" % (1700000000 + i, seed[number % len(seed)].replace("@N@", str(number)))
        chunk.append(line)
        written += len(line)
        i += 1
        if len(chunk) == 100000:
            out.write("".join(chunk))
            chunk = []
    out.write("".join(chunk))
GROW
rm "$HOME/seed"
echo "history: $(du -m "$HOME/.zsh_history" | cut -f1) MB, $(wc -l <"$HOME/.zsh_history") lines"

walls=() cpus=() rsss=()
for ((run = 1; run <= runs; run++)); do
  load=$(uptime | sed 's/.*load average: //')
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$probe" shell-history >/dev/null
  read -r wall user system kib <"$work/time"
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
  echo "run $run: wall ${wall} s, cpu ${cpu} s, peak rss $((kib / 1024)) MB (load $load)"
  walls+=("$wall") cpus+=("$cpu") rsss+=("$((kib / 1024))")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "median: wall $(median "${walls[@]}") s, cpu $(median "${cpus[@]}") s, peak rss $(median "${rsss[@]}") MB"
