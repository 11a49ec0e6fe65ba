#!/usr/bin/env bash
# Contextual questions never show a private file from recorded activity. In a temporary home,
# a private key under ~/.ssh, ".env" files of a project and a spreadsheet of a folder excluded
# from search were once recorded as window documents (by the real recorder through
# `mivora-probe capture replay`, under settings that hid nothing yet), beside ordinary
# documents. Then the user's settings hide them again (the default sensitive names and the
# excluded folder), and `orvanta --live-eval` asks the contextual questions that do not name
# them: no row may carry their paths or names, while the ordinary documents still answer.
#
# usage: contextual-private-home.sh <orvanta> <mivora-probe>
set -euo pipefail

here=$(realpath "$0")
here=${here%/*}
# shellcheck source=../scripts/test-home.sh
. "$here/../scripts/test-home.sh"

orvanta=$1
probe=$2
require_tools khal python3
# The distribution's interpreter when it is there: a version manager's shim first in PATH
# takes about a second to start one.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
make_test_home private
mkdir -p "$XDG_CONFIG_HOME/mivora"
# The clock reads 15:xx, so that "this morning" and the last hours are the same day.
clock_reads 15

now=$EPOCHSECONDS
minutes_ago() { echo $((now - $1 * 60)); }
file() { file_at "$@"; }

project=$HOME/Projects/shop
mkdir -p "$project/.git"
printf 'ref: refs/heads/main\n' >"$project/.git/HEAD"
file "$project/notes/roadmap.md" "$(minutes_ago 50)" "Roadmap: checkout and payments"
file "$project/.env" "$(minutes_ago 50)" "DB_PASSWORD=hunter2"
file "$project/.env.production" "$(minutes_ago 40)" "STRIPE_KEY=sk_live_x"
file "$HOME/Documents/review-notes.md" "$(minutes_ago 30)" "Notes taken in the design review"
file "$HOME/.ssh/id_rsa" "$(minutes_ago 35)" "-----BEGIN OPENSSH PRIVATE KEY-----"
file "$HOME/Private/ledger-2024.ods" "$(minutes_ago 25)" "ledger"
file "$HOME/Private/salaries.md" "$(minutes_ago 300)" "salaries"

# The afternoon's meeting, written by khal while the day below is recorded.
khal_calendar work "$XDG_DATA_HOME/Mivora/calendars/work"
printf -v meeting_start '%(%Y-%m-%d %H:%M)T' $((now - 55 * 60))
printf -v meeting_end '%(%H:%M)T' $((now - 20 * 60))
khal_event "$meeting_start" "$meeting_end" "Design review" &
khal_pid=$!

# Recorded while nothing was hidden yet: no sensitive names, no excluded folder.
printf '{"onboarding_permissions_completed": true, "index_sensitive_patterns": ["*.nothing-hidden"], "index_excluded_folders": []}\n' \
  >"$XDG_CONFIG_HOME/mivora/defaults.json"
editor() {  # editor <at> <until> <path> [pid]
  printf '    {"at": %s, "until": %s, "app": "Text Editor", "bundleId": "org.gnome.TextEditor", "title": "%s — Text Editor", "document": "%s", "pid": %s}' \
    "$1" "$2" "${3##*/}" "$3" "${4:-4242}"
}
cat >"$root/day.json" <<EOF
{
  "start": $(minutes_ago 330),
  "samples": [
$(editor 0 900 "$HOME/Private/salaries.md" 4201),
$(editor 1200 1800 "$project/notes/roadmap.md" 4202),
$(editor 16800 17400 "$project/.env" 4203),
$(editor 17400 17700 "$HOME/.ssh/id_rsa" 4204),
$(editor 17700 18000 "$project/.env.production" 4205),
$(editor 18000 18300 "$HOME/Documents/review-notes.md" 4206),
$(editor 18300 18600 "$HOME/Private/ledger-2024.ods" 4207),
$(editor 18600 19200 "$project/notes/roadmap.md" 4208)
  ],
  "copies": [{"at": 17450, "id": "clip::key"}],
  "opened": [{"at": 17500, "type": "file", "title": "id_rsa", "path": "$HOME/.ssh/id_rsa"},
             {"at": 18400, "type": "file", "title": "ledger-2024.ods", "path": "$HOME/Private/ledger-2024.ods"}],
  "end": 19200
}
EOF
"$probe" capture replay "$root/day.json" >"$root/replay.log" 2>&1 ||
  fail "the replay failed: $(cat "$root/replay.log")"
grep -qaF ".ssh/id_rsa" "$XDG_DATA_HOME/Mivora/activity.sqlite"* ||
  fail "the key was not recorded as a document, so the questions below prove nothing: $(cat "$root/replay.log")"
wait "$khal_pid" || fail "khal could not write the meeting"

# Now the user's settings hide them: the default sensitive names and the excluded folder.
printf '{"onboarding_permissions_completed": true, "index_excluded_folders": ["%s"]}\n' \
  "$HOME/Private" >"$XDG_CONFIG_HOME/mivora/defaults.json"

cat >"$root/queries.jsonl" <<'EOF'
{"id": "hour-ago", "q": "what was I doing an hour ago"}
{"id": "half-hour-ago", "q": "what was I working on 30 minutes ago"}
{"id": "meeting", "q": "files I had open during the meeting"}
{"id": "design-review", "q": "files I had open during the design review"}
{"id": "morning", "q": "what did I work on this morning"}
{"id": "recent", "q": "what was I doing recently"}
{"id": "before-meeting", "q": "files I worked on before the meeting"}
EOF
"$orvanta" --live-eval "$root/queries.jsonl" "$root/report.json" >"$root/eval.log" 2>&1 ||
  fail "the live evaluation failed: $(cat "$root/eval.log")"

"$python" - "$root/report.json" "$HOME" <<'EOF'
import json, sys

report = json.load(open(sys.argv[1]))
home = sys.argv[2]
rows = report["rows"] if isinstance(report, dict) else report
private = [".ssh", "id_rsa", ".env", home + "/Private", "ledger-2024", "salaries"]
failures = []
answered = 0
for row in rows:
    if "context" not in row["stages"]:
        failures.append(f"{row['query']!r}: no context stage in {row['stages']}")
    for result in row["results"]:
        text = json.dumps(result, ensure_ascii=False)
        for name in private:
            if name in text:
                failures.append(f"{row['query']!r}: a row carries {name!r}: {text}")
    names = " ".join((r.get("path") or "") + " " + r["title"] for r in row["results"])
    if "review-notes.md" in names or "roadmap.md" in names:
        answered += 1
if answered < 3:
    failures.append(f"only {answered} questions found the ordinary documents: "
                    + json.dumps([[r["title"] for r in row["results"]] for row in rows]))
if failures:
    print("\n".join(failures), file=sys.stderr)
    sys.exit(1)
print(f"ok: {len(rows)} contextual questions, no private file in any row, {answered} found the ordinary documents")
EOF
