#!/usr/bin/env bash
# Real mail stores, written by a real mail program, are read into the mail index:
#   real-mail-index.sh <mivora-probe>
# In a temporary home, mutt in batch mode (its sendmail /bin/true, a copy of every message kept
# in its record) writes a Maildir (~/Maildir) and a Thunderbird-layout mbox
# (~/.thunderbird/t.default/Mail/Local Folders/Sent): messages from "Alice Smith", one with a
# non-ASCII subject that mutt encodes, and one from "Bob Jones" whose body has a line beginning
# "From " (left unescaped by mutt). `mivora-probe mail index --home` must report the stores ready, every message, and
# both senders among the known people. Exits 77 (skipped) when mutt or python3 is missing.
set -euo pipefail

here=$(dirname "$(realpath "$0")")
# shellcheck source=../../scripts/test-home.sh
. "$here/../../scripts/test-home.sh"

probe=$(realpath "$1")
require_tools mutt python3
make_test_home mail
mkdir -p "$HOME/.thunderbird/t.default/Mail/Local Folders"

# send <mbox type> <record> <from> <to> <subject> <body>
send() {
  cat >"$root/muttrc" <<MUTTRC
set sendmail=/bin/true
set copy=yes
set mbox_type=$1
set record="$2"
set from="$3"
set use_from=yes
set send_charset="utf-8"
MUTTRC
  printf '%s\n' "$6" | mutt -n -F "$root/muttrc" -s "$5" -- "$4" </dev/stdin
}

thunderbird_sent="$HOME/.thunderbird/t.default/Mail/Local Folders/Sent"
for store in "Maildir:$HOME/Maildir" "mbox:$thunderbird_sent"; do
  type=${store%%:*}
  record=${store#*:}
  send "$type" "$record" "Alice Smith <alice@example.org>" "Bob Jones <bob@example.org>" \
       "Über-Café d'été 2024" "See you there."
  send "$type" "$record" "Alice Smith <alice@example.org>" "Carol <carol@example.org>" \
       "q3 report" "Attached."
  send "$type" "$record" "Bob Jones <bob@example.org>" "Alice Smith <alice@example.org>" \
       "lunch" "From the kitchen: soup."
done
# mutt counts bytes in Content-Length instead of escaping the body line: no postmark, no message.
grep -q '^From the kitchen' "$thunderbird_sent" || { echo "the body line is not in the mbox"; exit 1; }

"$probe" mail index --home "$HOME" >"$root/index.json"
python3 - "$root/index.json" "$HOME" <<'PYTHON'
import json, sys
index, home = json.load(open(sys.argv[1])), sys.argv[2]
problems = []
if index["access"] != "ready":
    problems.append("access %s" % index["access"])
if index["roots"] != [home + "/Maildir", home + "/.thunderbird/t.default/Mail"]:
    problems.append("roots %s" % index["roots"])
if index["messageCount"] != 6:
    problems.append("%d messages, not 6" % index["messageCount"])
for name in ("Alice Smith", "Bob Jones"):
    if name not in index["knownPeople"]:
        problems.append("%s is not a known person" % name)
if "Carol" in index["knownPeople"]:
    problems.append("a one-word name is a known person")
if problems:
    print("\n".join(problems), file=sys.stderr)
    print(json.dumps(index, indent=2), file=sys.stderr)
    sys.exit(1)
print("ok: %d messages, known people %s" % (index["messageCount"], index["knownPeople"]))
PYTHON
