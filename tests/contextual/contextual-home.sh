#!/usr/bin/env bash
# Contextual questions over a home made the way a user's day leaves it: a project and documents
# edited in the last hours, a calendar event written by khal, a Chromium history, activity
# recorded by the real recorder through `mivora-probe capture replay`, and downloads written a
# second apart. `orvanta --live-eval` must answer each question from that day.
#
# usage: contextual-home.sh <orvanta> <mivora-probe> <fixtures folder>
set -euo pipefail

here=$(realpath "$0")
here=${here%/*}
# shellcheck source=../scripts/test-home.sh
. "$here/../scripts/test-home.sh"

orvanta=$1
probe=$2
fixtures=$3
require_tools khal sqlite3 python3
# The distribution's interpreter when it is there: a version manager's shim first in PATH
# takes about a second to start one.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
make_test_home context
# The clock reads 15:xx, so that nothing below crosses midnight.
clock_reads 15

now=$EPOCHSECONDS
minutes_ago() { echo $((now - $1 * 60)); }
days_ago=$((now - 3 * 86400))
file() { file_at "$@"; }

project=$HOME/Projects/budget-tool
mkdir -p "$project/.git"
printf 'ref: refs/heads/main\n' >"$project/.git/HEAD"
file "$project/README.md" "$days_ago" "Budget tool"
file "$project/notes/q3-plan.md" "$(minutes_ago 50)" "Q3 plan: hiring, travel and the tooling budget"
file "$HOME/Documents/review-notes.md" "$(minutes_ago 30)" "Notes taken in the design review"
file "$HOME/Documents/q3-budget.pdf" "$days_ago" "%PDF-1.4"
file "$HOME/Documents/old-letter.txt" "$days_ago" "An old letter"
find "$HOME/Projects" "$HOME/Documents" -type d -exec touch -m -t "$(stamp "$days_ago")" {} +

# Downloads written in real time in seconds of their own, the invoice seen in front between
# them. Their modification times are backdated; the time they were added (the birth time)
# cannot be. The recorder counts whole seconds, so each step waits for the clock to pass the
# second of the step before, and the rest of the day is made meanwhile.
after_second() {
  local rest
  while [ "$EPOCHSECONDS" -le "$1" ]; do
    printf -v rest '%06d' $((1000000 - 10#${EPOCHREALTIME#*.}))
    sleep "0.$rest"  # the rest of this second, in one wait
  done
}
downloads=$HOME/Downloads
file "$downloads/a.pdf" "$days_ago" "%PDF-1.4"
written=$EPOCHSECONDS

# The week's only calendar event, written by khal.
khal_calendar work "$XDG_DATA_HOME/Mivora/calendars/work"
printf -v meeting_start '%(%Y-%m-%d %H:%M)T' $((now - 45 * 60))
printf -v meeting_end '%(%H:%M)T' $((now - 15 * 60))
khal_event "$meeting_start" "$meeting_end" "Design review"

after_second "$written"
file "$downloads/invoice-acme-117.pdf" "$days_ago" "%PDF-1.4"
written=$EPOCHSECONDS

# A Chromium history (the browser's own schema) holding one visit at 10:00 and one at 13:00.
history=$XDG_CONFIG_HOME/chromium/Default/History
mkdir -p "${history%/*}"
cp "$fixtures/browser/History" "$history"
# Chromium's time of <hour> <minute> today (microseconds since 1601); the zone TZ names keeps no
# summer time, so today's hours are whole hours after its midnight.
midnight=$(date -d 'today 00:00' +%s)
chrome_time() { echo $(((midnight + $1 * 3600 + $2 * 60 + 11644473600) * 1000000)); }
sqlite3 "$history" <<EOF
DELETE FROM visits; DELETE FROM urls; DELETE FROM visit_source; DELETE FROM segments;
DELETE FROM segment_usage; DELETE FROM keyword_search_terms; DELETE FROM content_annotations;
DELETE FROM context_annotations; DELETE FROM clusters_and_visits; DELETE FROM visited_links;
INSERT INTO urls(id, url, title, visit_count, last_visit_time)
  VALUES (1, 'https://wiki.example.org/morning-roadmap', 'Morning roadmap', 1, $(chrome_time 10 0)),
         (2, 'https://wiki.example.org/afternoon-retro', 'Afternoon retro', 1, $(chrome_time 13 0));
INSERT INTO visits(id, url, visit_time, transition) VALUES (1, 1, $(chrome_time 10 0), 805306368),
                                                           (2, 2, $(chrome_time 13 0), 805306368);
EOF

# The day's activity, recorded by the real recorder from a script of front windows.
replay() {
  "$probe" capture replay "$1" >"$root/replay.log" 2>&1 || fail "the replay failed: $(cat "$root/replay.log")"
}
cat >"$root/day.json" <<EOF
{
  "start": $(minutes_ago 130),
  "samples": [
    {"at": 0, "until": 1200, "app": "Terminal", "bundleId": "org.gnome.Terminal",
     "title": "budget-tool — Terminal"},
    {"at": 4320, "until": 4800, "app": "Text Editor", "bundleId": "org.gnome.TextEditor",
     "title": "q3-plan.md — Text Editor", "document": "$project/notes/q3-plan.md"},
    {"at": 5400, "until": 6000, "app": "Text Editor", "bundleId": "org.gnome.TextEditor",
     "title": "review-notes.md — Text Editor", "document": "$HOME/Documents/review-notes.md"},
    {"at": 6000, "until": 6600, "app": "Document Viewer", "bundleId": "org.gnome.Papers",
     "title": "q3-budget.pdf — Document Viewer", "document": "$HOME/Documents/q3-budget.pdf"}
  ],
  "end": 6600
}
EOF
replay "$root/day.json"

after_second "$written"
seen=$EPOCHSECONDS
cat >"$root/invoice.json" <<EOF
{
  "start": $seen,
  "samples": [
    {"at": 0, "until": 10, "app": "Document Viewer", "bundleId": "org.gnome.Papers",
     "title": "invoice-acme-117.pdf — Document Viewer", "document": "$downloads/invoice-acme-117.pdf"}
  ],
  "end": 10
}
EOF
replay "$root/invoice.json"
after_second "$seen"
file "$downloads/late.zip" "$days_ago" "PK"

cat >"$root/queries.jsonl" <<'EOF'
{"id": "hour-ago", "q": "what was I doing an hour ago"}
{"id": "meeting", "q": "files I had open during the meeting"}
{"id": "design-review", "q": "files I had open during the design review"}
{"id": "download", "q": "what did I download before the invoice"}
{"id": "morning", "q": "websites I visited this morning"}
EOF
"$orvanta" --live-eval "$root/queries.jsonl" "$root/report.json" >"$root/eval.log" 2>&1 ||
  fail "the live evaluation failed: $(cat "$root/eval.log")"

"$python" - "$root/report.json" <<'EOF'
import json, sys

report = json.load(open(sys.argv[1]))
rows = {row["id"]: row for row in (report["rows"] if isinstance(report, dict) else report)}

# A result is named by its path, else its address, else its title.
def name(result):
    return result.get("path") or result.get("url") or result["title"]

def finds(row, wanted):
    kind, text = wanted
    for result in row["results"]:
        if kind == "title" and result["title"] == text:
            return True
        if kind == "name" and text in name(result):
            return True
    return False

expectations = {
    "hour-ago": ([("title", "budget-tool"), ("name", "/Documents/review-notes.md"),
                  ("name", "/Documents/q3-budget.pdf")],
                 [("name", "Terminal")]),
    "meeting": ([("name", "/Documents/review-notes.md"), ("title", "review-notes.md \u2014 Text Editor"),
                 ("title", "q3-budget.pdf \u2014 Document Viewer")],
                [("name", "q3-plan.md")]),
    "design-review": ([("name", "/Documents/review-notes.md")], [("name", "q3-plan.md")]),
    "download": ([("name", "/Downloads/a.pdf"), ("name", "/Downloads/invoice-acme-117.pdf")],
                 [("name", "late.zip"), ("name", "/Documents/"), ("name", "/Projects/")]),
    "morning": ([("name", "morning-roadmap")], [("name", "afternoon-retro")]),
}
failures = []
for key, (wanted, unwanted) in expectations.items():
    row = rows[key]
    shown = [name(result) for result in row["results"]]
    failures += [f"{row['query']!r}: no {w} in {shown}" for w in wanted if not finds(row, w)]
    failures += [f"{row['query']!r}: {u} should not be in {shown}" for u in unwanted if finds(row, u)]
    if "context" not in row["stages"]:
        failures.append(f"{row['query']!r}: no context stage in {row['stages']}")
    if key != "morning" and not any("context-time" in (r.get("why") or "") for r in row["results"]):
        failures.append(f"{row['query']!r}: no result carries context-time: {row['results']}")
if failures:
    print("\n".join(failures), file=sys.stderr)
    sys.exit(1)
print("ok: the five contextual questions are answered from the day's activity")
EOF
