#!/usr/bin/env bash
# Real shells leave the histories the launcher reads:
#   real-shells.sh <mivora-probe>
# In a temporary home, fish, zsh (EXTENDED_HISTORY) and bash (HISTTIMEFORMAT, so it writes
# "#<epoch>" lines) each run interactively on a terminal of their own (`script`) and are typed
# commands, some of which hold a secret: in a variable or option, a key-like name, a password
# option (`redis-cli -a`, `openssl -k`), a quoted assignment (`env 'NAME=…'`), a quoted command
# one or two levels down (`sh -c '…'`, `ssh host "…"`, `watch '…'`, `bash -c $'…'`,
# `ssh a "ssh b '…'"`), a quoted setting or a token of a well-known shape.
# `mivora-probe shell-history --home` must then list each typed command once, dated within the
# run, its secret masked and nowhere in the clear, and the terminal history source must find
# no command by its secret.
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
key=5e0b7c41d29a8f36b1c4e07d95a2f813
hash=3f2c1a9b8e7d6c5b4a3928170f6e5d4c3b2a1908
type_into "fish -i" "echo fish typed rsync" "set orvanta_fish 1" "set -gx API_TOKEN fishsecret1" \
  "set -gx GITLAB_PAT glpat-fishsecret6abcdefgh" \
  "echo 'aws_secret_access_key = fishsecret7abc' >/dev/null" \
  "true openssl enc -aes-256-cbc -k fishsecret8 -in a -out b" \
  "true env 'DB_PASSWORD=fishsecret9' ./app"
type_into "zsh -i" "echo zsh typed docker compose" "true zsh second" "export GITHUB_TOKEN=$token" \
  "true sudo sh -c 'PGPASSWORD=zshsecret4 psql shop'" \
  "true watch 'curl -u ann:zshsecret5 https://x.org/'" "true redis-cli -a zshsecret10 ping" \
  "true bash -c \$'PGPASSWORD=zshsecret11 psql'" "true notify glpat-zshsecret12abcdefghij"
type_into "bash --noprofile --rcfile $HOME/.bashrc -i" "echo bash typed rsync -av src/ dst/" \
  "true bash second" "true mysql -uroot -pbashsecret2 shop" "export MAILGUN_KEY=$key" \
  'true ssh db1 "mysql -uroot -pbashsecret3 shop"' \
  "true ssh jump \"ssh db2 'mysql -pbashsecret13'\"" "true bash -c \$'PGPASSWORD=bashsecret14 psql'" \
  "true git show $hash" "true redis-cli -h cache1 ping"
end=$(date +%s)

"$probe" shell-history --home "$HOME" >"$root/history.json"
secrets=(fishsecret1 "$token" bashsecret2 fishsecret6 fishsecret7 zshsecret4 zshsecret5 "$key"
         bashsecret3 fishsecret8 fishsecret9 zshsecret10 zshsecret11 zshsecret12 bashsecret13
         bashsecret14)
# What the terminal history source finds by each secret, and by the names beside them.
for query in "${secrets[@]}" MAILGUN_KEY PGPASSWORD openssl redis-cli glpat; do
  "$probe" source terminal_history "$query" >"$root/search-$query.json"
done

python3 - "$root" "$start" "$end" "${secrets[@]}" <<'CHECK'
import json, sys
from datetime import datetime

root = sys.argv[1]
report = json.load(open(f"{root}/history.json"))
start, end = int(sys.argv[2]), int(sys.argv[3])
secrets = sys.argv[4:]
mask = "\u2022\u2022\u2022\u2022"
masked = [f"set -gx API_TOKEN {mask}", f"export GITHUB_TOKEN={mask}",
          f"true mysql -uroot -p{mask} shop", f"set -gx GITLAB_PAT {mask}",
          f"echo 'aws_secret_access_key = {mask}' >/dev/null",
          f"true sudo sh -c 'PGPASSWORD={mask} psql shop'",
          f"true watch 'curl -u ann:{mask} https://x.org/'", f"export MAILGUN_KEY={mask}",
          f'true ssh db1 "mysql -uroot -p{mask} shop"',
          f"true openssl enc -aes-256-cbc -k {mask} -in a -out b",
          f"true env 'DB_PASSWORD={mask}' ./app", f"true redis-cli -a {mask} ping",
          f"true bash -c $'PGPASSWORD={mask} psql'", f"true notify {mask}",
          f"true ssh jump \"ssh db2 'mysql -p{mask}'\""]
# Look-alikes of secrets stay as typed.
kept = ["true git show 3f2c1a9b8e7d6c5b4a3928170f6e5d4c3b2a1908", "true redis-cli -h cache1 ping"]
kinds = sorted(f["kind"] for f in report["files"])
failures = []
if kinds != ["bash", "fish", "zsh"]:
    failures.append(f"history files found: {kinds}")
typed = ["echo fish typed rsync", "set orvanta_fish 1", "echo zsh typed docker compose",
         "true zsh second", "echo bash typed rsync -av src/ dst/", "true bash second"] + masked + kept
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
searches = {query: json.dumps(json.load(open(f"{root}/search-{query}.json"))["candidates"],
                              ensure_ascii=False)
            for query in secrets + ["MAILGUN_KEY", "PGPASSWORD", "openssl", "redis-cli", "glpat"]}
for query, found in searches.items():
    failures += [f"searching {query!r} shows a secret: {secret}" for secret in secrets
                 if secret in found]
for query, command in [("MAILGUN_KEY", masked[7]), ("PGPASSWORD", masked[5]),
                       ("openssl", masked[9]), ("redis-cli", masked[11]),
                       ("redis-cli", kept[1])]:
    if command not in searches[query]:
        failures.append(f"searching {query!r} does not find {command!r}")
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
