#!/usr/bin/env bash
# The program as a user installs it:
#   installed-program.sh <build folder> <orvanta of the build> <version>
# `cmake --install` puts the already-built tree into a temporary prefix (nothing is rebuilt),
# which is then moved elsewhere. From there, on a tiny home of its own and without a display,
# the installed `orvanta` must print its version and usage, refuse an unknown option with the
# usage and exit status 2, say in one sentence that it needs a display, and answer a query in
# its evaluation mode, which reads the resource bundle installed beside it and a PDF's text
# through the document reader installed in libexec/orvanta. The installed desktop entry must
# pass desktop-file-validate. Exits 77 (skipped) without desktop-file-validate.
set -euo pipefail

skip() {
  echo "skipped: $1"
  exit 77
}
fail() {
  echo "FAIL: $1"
  exit 1
}

build=$(realpath "$1") built=$(realpath "$2") version=$3
command -v desktop-file-validate >/dev/null ||
  skip "desktop-file-validate is not installed (scripts/setup installs desktop-file-utils)"

root=$(mktemp -d /tmp/orvanta-install-XXXXXX)
trap 'rm -rf "$root"' EXIT

cmake --install "$build" --prefix "$root/staged" >"$root/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$root/install.log")"
mkdir "$root/elsewhere"
mv "$root/staged" "$root/elsewhere/prefix"
prefix=$root/elsewhere/prefix

# The program, its document reader and storage look, its bundle (with the local-AI worker), its
# desktop entry and icon; no probe, test program or benchmark.
reader=libexec/orvanta/orvanta-document-reader
look=libexec/orvanta/orvanta-storage-look
for file in bin/orvanta "$reader" "$look" share/applications/orvanta.desktop \
            share/icons/hicolor/scalable/apps/orvanta.svg \
            share/mivora/Mivora_Mivora.bundle/viza_worker.py \
            share/mivora/Mivora_Mivora.bundle/lexicon/routes.json; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
unexpected=$(cd "$prefix" && find . -type f ! -path './share/mivora/Mivora_Mivora.bundle/*' |
             sort | grep -v -x -e ./bin/orvanta -e "./$reader" -e "./$look" \
                               -e ./share/applications/orvanta.desktop \
                               -e ./share/icons/hicolor/scalable/apps/orvanta.svg || true)
[ -z "$unexpected" ] || fail "installed beyond the program: $unexpected"
cmp -s "$built" "$prefix/bin/orvanta" || fail "the installed program is not the one built"
cmp -s "$(dirname "$built")/orvanta-document-reader" "$prefix/$reader" ||
  fail "the installed document reader is not the one built"
cmp -s "$(dirname "$built")/orvanta-storage-look" "$prefix/$look" ||
  fail "the installed storage look is not the one built"

desktop-file-validate "$prefix/share/applications/orvanta.desktop" >"$root/validate.log" 2>&1 ||
  fail "the desktop entry is not valid: $(cat "$root/validate.log")"
[ ! -s "$root/validate.log" ] || fail "desktop-file-validate warns: $(cat "$root/validate.log")"

home=$root/home
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/.local/state" "$root/runtime" \
         "$home/Documents"
chmod 0700 "$root/runtime"
echo "Budget for the lighthouse repairs" >"$home/Documents/lighthouse-budget.txt"
cp "$(dirname "$0")/../fixtures/store/extraction/REPORT.PDF" "$home/Documents/quarterly.pdf"
# Only what a login shell without a desktop has: no display, no session bus.
installed() {
  (cd "$root" && env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/.config" \
     XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
     XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$root/runtime" \
     "$prefix/bin/orvanta" "$@")
}

status=0
installed --version >"$root/out" 2>"$root/err" || status=$?
[ "$status" = 0 ] && [ "$(cat "$root/out")" = "Orvanta $version" ] ||
  fail "--version: status $status, printed '$(cat "$root/out" "$root/err")'"

status=0
installed --help >"$root/out" 2>"$root/err" || status=$?
[ "$status" = 0 ] && head -n1 "$root/out" | grep -q '^Usage: orvanta' && [ ! -s "$root/err" ] ||
  fail "--help: status $status, printed '$(cat "$root/out" "$root/err")'"

status=0
installed --bogus >"$root/out" 2>"$root/err" || status=$?
[ "$status" = 2 ] && [ ! -s "$root/out" ] && grep -qx "orvanta: unknown option '--bogus'" "$root/err" &&
  grep -q '^Usage: orvanta' "$root/err" ||
  fail "--bogus: status $status, printed '$(cat "$root/out" "$root/err")'"

status=0
installed >"$root/out" 2>"$root/err" || status=$?
[ "$status" = 1 ] && [ "$(wc -l <"$root/err")" = 1 ] &&
  grep -q '^Orvanta needs an X11 display (DISPLAY is not set)' "$root/err" ||
  fail "without a display: status $status, printed '$(cat "$root/out" "$root/err")'"

printf '{"id": "budget", "q": "lighthouse budget"}\n{"id": "pdf", "q": "pagemarker03"}\n' \
  >"$root/queries.jsonl"
status=0
installed --live-eval "$root/queries.jsonl" "$root/report.json" >"$root/eval.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "--live-eval: status $status: $(cat "$root/eval.log")"
grep -q "lighthouse-budget.txt" "$root/report.json" ||
  fail "the evaluation did not find the home's file: $(cat "$root/report.json")"
grep -q "quarterly.pdf" "$root/report.json" ||
  fail "the evaluation did not find the PDF by its text: $(cat "$root/report.json")"
grep -q "document reader" "$home/.local/state/orvanta/failures.log" 2>/dev/null &&
  fail "the document reader failed: $(cat "$home/.local/state/orvanta/failures.log")"
echo "installed into a moved prefix: version, usage, the display sentence, the evaluation (a PDF read by the installed document reader) and the desktop entry are right"
