#!/usr/bin/env bash
# Every program of bench/ and tools/ (those built beside mivora-probe, and the scripts there)
# answers --help with its usage on standard output and status 0, and an unknown option with
# its usage on standard error and status 2, before doing anything else: nothing is written in
# the home, the XDG folders or the working folder, which lie in a temporary folder.
#   programs-answer-options.sh <source folder> <folder of the built programs>
set -euo pipefail
sources=$1 built=$2
root=$(mktemp -d /tmp/mivora-options-XXXXXX)
trap 'rm -rf "$root"' EXIT
export HOME=$root/home XDG_DATA_HOME=$root/home/.local/share XDG_CONFIG_HOME=$root/home/.config \
       XDG_CACHE_HOME=$root/home/.cache XDG_STATE_HOME=$root/home/.local/state \
       XDG_RUNTIME_DIR=$root/runtime TMPDIR=$root/tmp
mkdir -p "$HOME" "$root/work" "$XDG_RUNTIME_DIR" "$TMPDIR"

programs=()
for name in mivora-probe mivora_bench mivora_typing_bench mivora_install_trace; do
  [ -x "$built/$name" ] && programs+=("$built/$name")
done
for program in "$sources"/bench/* "$sources"/tools/*; do
  [ -f "$program" ] && [ -x "$program" ] && programs+=("$program")
done
[ ${#programs[@]} -ge 16 ] || { echo "FAIL: only ${#programs[@]} programs found"; exit 1; }

failures=0
# check <program> <option> <status> <stream with the usage: out|err>
check() {
  local program=$1 option=$2 expected=$3 stream=$4 status=0 written
  (cd "$root/work" && timeout 60 "$program" "$option" >"$root/out" 2>"$root/err") || status=$?
  written=$(find "$HOME" "$root/work" "$TMPDIR" -mindepth 1 -print -quit)
  if [ "$status" != "$expected" ] || ! grep -qi usage "$root/$stream" || [ -n "$written" ]; then
    echo "FAIL: ${program#"$sources"/} $option: status $status (expected $expected)," \
         "usage on std$stream: $(grep -qi usage "$root/$stream" && echo yes || echo no)," \
         "wrote: ${written:-nothing}"
    sed 's/^/  | /' "$root/err" | head -5
    failures=$((failures + 1))
    rm -rf "${HOME:?}"/* "$root"/work/* "$TMPDIR"/*
  fi
}
for program in "${programs[@]}"; do
  check "$program" --help 0 out
  check "$program" --no-such-option 2 err
done
echo "${#programs[@]} programs, $failures failures"
[ "$failures" -eq 0 ]
