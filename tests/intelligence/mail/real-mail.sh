#!/usr/bin/env bash
# Mail written by a real mail program is answered from:
#   real-mail.sh <mivora-probe> <orvanta>
# In a temporary home, mutt in batch mode "sends" (sendmail is /bin/true) and keeps its copies
# (copy=yes, record=the store) in a Maildir and in a Thunderbird-layout mbox: Alice Smith's
# messages with a PDF (ps2pdf) and a PNG (ImageMagick), one with a subject mutt encodes, and a
# plain one from Bob Jones. The probe must then answer "pdf from alice" with the PDF's row,
# written byte for byte, find the encoded subject by a word of it, know Alice Smith, and the
# program's evaluation mode must show the rows. Exits 77 (skipped) without mutt, ps2pdf,
# convert or python3.
set -euo pipefail

here=$(dirname "$(realpath "$0")")
# shellcheck source=../../scripts/test-home.sh
. "$here/../../scripts/test-home.sh"

probe=$(realpath "$1")
orvanta=$(realpath "$2")
require_tools mutt ps2pdf convert python3
make_test_home mail
export TMPDIR=$root/tmp
mkdir -p "$TMPDIR"
unset MAIL MAILDIR EMAIL

files=$root/files
mkdir -p "$files"
printf '%%!PS\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (Q3 numbers) show showpage\n' \
  >"$files/numbers.ps"
ps2pdf "$files/numbers.ps" "$files/q3-numbers.pdf"
convert -size 64x48 xc:steelblue "$files/team-photo.png"

thunderbird="$HOME/.thunderbird/t.default/Mail/Local Folders"
mkdir -p "$thunderbird"
write_muttrc "$root/muttrc" 'set from="Alice Smith <alice@example.org>"'
send() {  # send <store options...> -- <mutt arguments...>
  local options=()
  while [ "$1" != -- ]; do options+=(-e "$1"); shift; done
  shift
  echo "Hello from the test." | mutt -n -F "$root/muttrc" "${options[@]}" "$@" ||
    fail "mutt could not send: $*"
}
send -- -s "Q3 numbers" -a "$files/q3-numbers.pdf" "$files/team-photo.png" -- bob@example.org
send -- -s "Über den Café-Bericht" -- carol@example.org
send 'set from="Bob Jones <bob@example.org>"' -- -s "Lunch on Friday" -- alice@example.org
send 'set mbox_type=mbox' "set record=\"$thunderbird/Sent\"" -- \
  -s "Signed contract" -a "$files/q3-numbers.pdf" -- dave@example.org
[ -d "$HOME/Maildir/cur" ] || fail "mutt wrote no Maildir"
head -c 5 "$thunderbird/Sent" | grep -q '^From ' || fail "mutt wrote no mbox"

answer=$("$probe" mail answer --home "$HOME" "pdf from alice") ||
  fail "the probe could not answer: $answer"
python3 - "$answer" "$files/q3-numbers.pdf" <<'PY' || fail "no PDF row for \"pdf from alice\": $answer"
import json, sys, urllib.parse
answer, original = json.loads(sys.argv[1]), open(sys.argv[2], "rb").read()
assert answer["plan"]["source"] == "mail", answer["plan"]
assert answer["plan"]["wants"] == "pdf", answer["plan"]
rows = [r for r in answer["candidates"] if r["title"] == "q3-numbers.pdf"]
assert len(rows) == 2, rows  # the Maildir's and the mbox's copy
for row in rows:
    assert row["metadata"]["section"].startswith("Attachments · Alice"), row
    assert row["id"].startswith("mailatt::"), row
    path = urllib.parse.unquote(urllib.parse.urlparse(row["path"]).path)
    assert open(path, "rb").read() == original, path
assert not [r for r in answer["candidates"] if r["title"] == "team-photo.png"], answer
assert answer["summary"].endswith("2 files"), answer["summary"]
PY

subject=$("$probe" mail answer --home "$HOME" "emails about bericht") ||
  fail "the probe could not answer: $subject"
python3 - "$subject" <<'PY' || fail "the encoded subject was not found: $subject"
import json, sys
answer = json.loads(sys.argv[1])
titles = [r["title"] for r in answer["candidates"]]
assert titles == ["Über den Café-Bericht"], titles
PY

index=$("$probe" mail index --home "$HOME") || fail "the probe could not index: $index"
grep -q '"Alice Smith"' <<<"$index" || fail "Alice Smith is not known: $index"

printf '%s\n' '{"id": "warm", "q": "lunch"}' '{"id": "pdf", "q": "the pdf alice sent last week"}' \
  >"$root/queries.jsonl"
QT_QPA_PLATFORM=offscreen "$orvanta" --live-eval "$root/queries.jsonl" "$root/report.json" \
  >"$root/eval.log" 2>&1 || fail "the live evaluation failed: $(cat "$root/eval.log")"
grep -q '"title": "q3-numbers.pdf"' "$root/report.json" ||
  fail "the evaluation shows no PDF row: $(cat "$root/report.json")"
echo "ok: mutt's Maildir and mbox answer \"pdf from alice\" with the PDF, byte for byte"
