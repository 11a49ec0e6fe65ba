#!/usr/bin/env bash
# Real shells leave the histories the launcher reads:
#   real-shells.sh <mivora-probe>
# In a temporary home, fish, zsh (EXTENDED_HISTORY) and bash (HISTTIMEFORMAT, so it writes
# "#<epoch>" lines) each run interactively on a terminal of their own (`script`) and are typed
# three commands, one of which holds a secret. `mivora-probe shell-history --home` must then list
# each typed command once, dated within the run, its secret masked and nowhere in the clear.
# Exits 77 (skipped) when a shell, `script` or python3 is not installed.
set -euo pipefail

skip() {
  echo "skipped: $1"
  exit 77
}

probe=$(realpath "$1")
for tool in bash zsh fish script python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

root=$(mktemp -d /tmp/orvanta-shells-XXXXXX)
remove_root() {
  # A shell may still be writing under the home for a moment after it exits.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$root" 2>/dev/null && return 0
    sleep 0.5
  done
  rm -rf "$root" || true
}
trap remove_root EXIT
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share \
       XDG_CACHE_HOME=$root/home/.cache XDG_STATE_HOME=$root/home/.local/state
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
# fish scans every man page in the background on its first start unless this folder exists.
mkdir -p "$XDG_DATA_HOME/fish/generated_completions"
unset HISTFILE HISTTIMEFORMAT ZDOTDIR

cat >"$HOME/.zshrc" <<'ZSHRC'
HISTFILE=$HOME/.zsh_history
HISTSIZE=100
SAVEHIST=100
setopt EXTENDED_HISTORY
PS1='$ '
ZSHRC
cat >"$HOME/.bashrc" <<'BASHRC'
HISTFILE=$HOME/.bash_history
HISTTIMEFORMAT='%F %T '
HISTSIZE=100
HISTFILESIZE=100
PS1='$ '
BASHRC

# Types the lines into the shell's terminal, then "exit".
type_into() {
  local shell=$1
  shift
  printf '%s\n' "$@" exit >"$root/typed"
  timeout 30 script -qec "$shell" /dev/null <"$root/typed" >"$root/terminal.log" 2>&1 ||
    { echo "$shell did not finish:"; cat "$root/terminal.log"; exit 1; }
}

start=$(date +%s)
# fish first: on its first start it imports an existing bash history.
# One command of each shell holds a secret, which must come back masked.
token=ghp_$(printf 'k%.0s' $(seq 36))
type_into "fish -i" "echo fish typed rsync" "set orvanta_fish 1" "set -gx API_TOKEN fishsecret1"
type_into "zsh -i" "echo zsh typed docker compose" "true zsh second" "export GITHUB_TOKEN=$token"
type_into "bash --noprofile --rcfile $HOME/.bashrc -i" "echo bash typed rsync -av src/ dst/" \
  "true bash second" "true mysql -uroot -pbashsecret2 shop"
end=$(date +%s)

"$probe" shell-history --home "$HOME" >"$root/history.json"

python3 - "$root/history.json" "$start" "$end" "$token" <<'CHECK'
import json, sys
from datetime import datetime

report = json.load(open(sys.argv[1]))
start, end = int(sys.argv[2]), int(sys.argv[3])
secrets = ["fishsecret1", sys.argv[4], "bashsecret2"]
masked = ["set -gx API_TOKEN \u2022\u2022\u2022\u2022", "export GITHUB_TOKEN=\u2022\u2022\u2022\u2022",
          "true mysql -uroot -p\u2022\u2022\u2022\u2022 shop"]
kinds = sorted(f["kind"] for f in report["files"])
failures = []
if kinds != ["bash", "fish", "zsh"]:
    failures.append(f"history files found: {kinds}")
typed = ["echo fish typed rsync", "set orvanta_fish 1", "echo zsh typed docker compose",
         "true zsh second", "echo bash typed rsync -av src/ dst/", "true bash second"] + masked
texts = [c["text"] for c in report["commands"]]
for command in typed:
    matches = [c for c in report["commands"] if c["text"] == command]
    if len(matches) != 1:
        failures.append(f"{command!r} listed {len(matches)} times")
        continue
    date = matches[0]["date"]
    if date is None:
        failures.append(f"{command!r} has no date")
        continue
    seconds = datetime.fromisoformat(date).timestamp()
    if not start - 1 <= seconds <= end + 1:
        failures.append(f"{command!r} dated {date}, outside the run")
failures += [f"a secret is listed in the clear: {secret}" for secret in secrets
             if secret in json.dumps(report)]
if any(text.startswith("#") for text in texts):
    failures.append("a time stamp line became a command")
dates = [datetime.fromisoformat(c["date"]).timestamp() for c in report["commands"] if c["date"]]
if dates != sorted(dates, reverse=True):
    failures.append("the commands are not newest first")
if failures:
    print(json.dumps(report, indent=2))
    print("\n".join(failures))
    sys.exit(1)
print(f"ok: {len(texts)} commands from {kinds}")
CHECK
