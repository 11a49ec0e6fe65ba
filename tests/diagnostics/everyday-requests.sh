#!/usr/bin/env bash
# Everyday requests in plain words over a small home made by real programs, answered by
# `orvanta --live-eval`; each request's first row must be the one a user expects:
#   everyday-requests.sh <orvanta> <mivora-probe> <requests table> [<part>/<parts> [<made home>]]
#   everyday-requests.sh <orvanta> <mivora-probe> --make-home <made home>
# The home: files of every kind, a project, desktop entries installed by desktop-file-install,
# an Evolution calendar whose events khal wrote, a Maildir that mutt wrote, a bash history typed
# into a real bash, and a clipboard history the launcher recorded while it ran under Xvfb and
# xclip copied texts. The table (tab-separated: id, "yes" when asserted, request, expected first
# row's title, "-" for no rows at all) is printed with the top-1 share; only the asserted rows
# fail the test. With <part>/<parts> (say 2/4) only every <parts>-th request from the <part>-th
# on is asked, so that the parts run side by side. Making the home takes longer than a part's
# requests, so `--make-home` makes it once into a folder, and each part given that folder asks
# over a copy of it (without a made home a part makes its own). The copy leaves out the file
# index, whose rows name the folder it was made in: each part's evaluation crawls its own copy.
# KEEP_ROOT=1 keeps the home. Exits 77 (skipped) when a tool is missing or the made home is
# not there (its making was skipped).
set -euo pipefail

here=$(dirname "$(realpath "$0")")
# shellcheck source=../scripts/test-home.sh
. "$here/../scripts/test-home.sh"

orvanta=$(realpath "$1")
probe=$(realpath "$2")
made=
if [ "$3" = --make-home ]; then
  made=$(realpath -m "$4")
  # A home of an earlier run never stands in for this run's.
  rm -rf "$made" "$made.new"
else
  table=$(realpath "$3")
  part=${4:-1/1}
  [[ "$part" =~ ^([1-9][0-9]*)/([1-9][0-9]*)$ ]] && [ "${BASH_REMATCH[1]}" -le "${BASH_REMATCH[2]}" ] ||
    fail "the part must read <part>/<parts>, not \"$part\""
  given=${5:+$(realpath -m "$5")}
fi

# The environment the home was made in and is asked in: $root/environment keeps it.
use_home_environment() {
  export XDG_DATA_DIRS=$root/share XDG_CURRENT_DESKTOP=X-Generic
  unset MAIL MAILDIR EMAIL HISTFILE
  # shellcheck source=/dev/null
  . "$root/environment"
}

if [ -n "$made" ]; then
  make_test_home everyday-home
  # shellcheck source=everyday-home.sh
  . "$here/everyday-home.sh"
  # The file index names the folder it was made in; the rest of the launcher's data does not.
  rm -f "$XDG_DATA_HOME"/Mivora/mivora-index.sqlite*
  mkdir -p "$(dirname "$made")"
  cp -a "$root/." "$made.new"
  mv "$made.new" "$made"
  echo "home made in $made"
  exit 0
fi

make_test_home everyday
if [ -n "$given" ]; then
  require_tools python3
  [ -f "$given/environment" ] || skip "no home was made in $given"
  cp -a "$given/." "$root/"
  use_home_environment
else
  # shellcheck source=everyday-home.sh
  . "$here/everyday-home.sh"
fi

# The distribution's interpreter when it is there: a version manager's shim first in PATH
# takes about a second to start one.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

# --- The requests: this part's rows of the table.
"$python" - "$table" "$part" "$root/part.tsv" "$root/queries.jsonl" "$root/ahead-weekday" <<'PY'
import json, sys
part, parts = map(int, sys.argv[2].split("/"))
ahead_weekday = open(sys.argv[5]).read().strip()
rows = [line for line in open(sys.argv[1]) if line.strip() and not line.startswith("#")]
rows = rows[part - 1::parts]
open(sys.argv[3], "w").writelines(rows)
with open(sys.argv[4], "w") as out:
    for line in rows:
        key, _, query, _ = line.rstrip("\n").split("\t")
        out.write(json.dumps({"id": key, "q": query.replace("{ahead-weekday}", ahead_weekday)}) + "\n")
PY
QT_QPA_PLATFORM=offscreen "$orvanta" --live-eval "$root/queries.jsonl" "$root/report.json" \
  >"$root/eval.log" 2>&1 || fail "the live evaluation failed: $(cat "$root/eval.log")"

"$python" - "$root/part.tsv" "$root/report.json" "$part" <<'PY'
import json, sys
report = json.load(open(sys.argv[2]))
rows = {row["id"]: row for row in (report["rows"] if isinstance(report, dict) else report)}
hits = total = 0
failures = []
for line in open(sys.argv[1]):
    if not line.strip() or line.startswith("#"):
        continue
    key, asserted, query, expected = line.rstrip("\n").split("\t")
    results = rows[key]["results"]
    top = results[0]["title"] if results else "-"
    total += 1
    if top == expected:
        hits += 1
        continue
    mark = "FAIL" if asserted == "yes" else "miss (not asserted)"
    print(f"{mark}: {query!r}: first row {top!r}, expected {expected!r}")
    if asserted == "yes":
        failures.append(key)
print(f"top-1 of part {sys.argv[3]}: {hits}/{total} = {100 * hits / total:.1f}%")
sys.exit(1 if failures else 0)
PY
