#!/usr/bin/env bash
# Real browsers leave the histories the launcher reads:
#   real-browsers.sh <mivora-probe> [<fixture-folder>]
# In a network namespace of its own (loopback only), a local HTTP server serves three pages that
# lead one to the next; headless Chromium and Firefox ESR, each over a fresh profile in a
# temporary home, open the first and follow to the third. `mivora-probe history` must then find
# the three pages of each browser with the browser's name and the time of the visit. With a
# fixture folder, the two history databases are also written there, compacted.
# Exits 77 (skipped) when a browser, python3, jq or a network namespace is not available.
set -euo pipefail

here=$(dirname "$(realpath "$0")")
# shellcheck source=browser-test-home.sh
. "$here/browser-test-home.sh"

probe=$(realpath "$1")
fixtures=${2:+$(realpath -m "$2")}
require_tools chromium firefox-esr python3 jq unshare ip
enter_loopback_namespace "$0" "$@"
make_test_home browsers

page a.html "Quarterly Report Draft" b.html
page b.html "Onboarding Flow Notes" c.html
page c.html "Release Checklist"
serve_pages
port=$site_port
start=http://127.0.0.1:$port/a.html
make_firefox_profile

# Chromium writes its history about ten seconds after a visit, or when it is closed; a signal
# stops it without writing. So it runs with its DevTools pipe (commands in on descriptor 3,
# answers out on 4), and once its third page has its title it is closed as a user closes it
# (Browser.close), which writes the history before it exits. Firefox writes each visit at once.
mkfifo "$root/to-chromium" "$root/from-chromium"
chromium --headless "${chromium_flags[@]}" --remote-debugging-pipe --user-data-dir="$XDG_CONFIG_HOME/chromium" \
  "$start" 3<"$root/to-chromium" 4>"$root/from-chromium" >"$root/chromium.log" 2>&1 &
chromium_pid=$!
pids+=("$chromium_pid")
exec {to_chromium}>"$root/to-chromium" {from_chromium}<"$root/from-chromium"
firefox-esr --headless --no-remote --profile "$firefox_profile" "$start" >"$root/firefox.log" 2>&1 &
pids+=($!)

# devtools <method>: Chromium's answer to a command without parameters, as one line of JSON;
# fails when Chromium has ended or no answer comes within 30 s.
devtools_id=0
devtools() {
  local answer
  kill -0 "$chromium_pid" 2>/dev/null || return 1
  printf '{"id":%d,"method":"%s"}\0' $((devtools_id += 1)) "$1" >&"$to_chromium"
  while IFS= read -r -d '' -t 30 -u "$from_chromium" answer; do
    [[ "$answer" == "{\"id\":$devtools_id,"* ]] && { printf '%s\n' "$answer"; return 0; }
  done
  return 1
}

# The probe's visits of one browser as "title|url|date|browser" lines.
visits_of() {
  "$probe" history --browser "$1" "127.0.0.1" 2>/dev/null |
    jq -r '.visits[]? | [.title, .url, .date, .browser] | join("|")' 2>/dev/null || true
}

# The three visits as the probe must find them; a browser writes a page's title a moment after
# its visit, so the wait is for all three with their titles.
expected_visits=("Quarterly Report Draft|$start" "Onboarding Flow Notes|http://127.0.0.1:$port/b.html"
                 "Release Checklist|http://127.0.0.1:$port/c.html")
all_found() {
  local expected
  for expected in "${expected_visits[@]}"; do [[ "$1" == *"$expected|"* ]] || return 1; done
}

# Whether the browser's history files changed since the last call, or five seconds passed: a
# look costs a start of the probe, a third of a second beside a busy suite, and a browser
# writes its history only when it visits a page or learns a title. (Times in microseconds,
# read without starting a process.)
history_changed() {
  local files now=${EPOCHREALTIME/./} read_at=$root/history-read-$1
  if [ "$1" = Chromium ]; then
    files=("$XDG_CONFIG_HOME"/chromium/Default/History*)
  else
    files=("$firefox_profile"/places.sqlite*)
  fi
  any_newer "$read_at" "${files[@]}" || [ "$now" -ge "$read_again_at" ] || return 1
  : >"$read_at"
  read_again_at=$((now + 5000000))
}

# Beside a busy suite a browser may take a minute just to start.
deadline=$((SECONDS + 200))
chromium_shows_the_third_page() {
  [[ "$(devtools Target.getTargets || true)" == *'"title":"Release Checklist"'* ]]
}
until chromium_shows_the_third_page; do
  [ "$SECONDS" -lt "$deadline" ] || break
  nap 0.1
done
devtools Browser.close >/dev/null || true
while kill -0 "$chromium_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do nap 0.1; done

failed=0
for browser in Chromium Firefox; do
  found=
  read_again_at=0
  while [ "$SECONDS" -lt "$deadline" ]; do
    if history_changed "$browser"; then
      found=$(visits_of "$browser")
      all_found "$found" && break
    fi
    nap 0.2
  done
  for expected in "${expected_visits[@]}"; do
    line=$(grep -F "$expected|" <<<"$found" | head -1 || true)
    if [ -z "$line" ]; then
      echo "FAILED: $browser's history has no visit \"$expected\""
      failed=1
      continue
    fi
    IFS='|' read -r _ _ date name <<<"$line"
    if [ -z "$date" ] || [[ "$name" != "$browser"* ]]; then
      echo "FAILED: $browser's visit \"$expected\" came back as \"$line\""
      failed=1
    fi
  done
  echo "$browser:"
  sed 's/^/  /' <<<"$found"
done
if [ "$failed" = 1 ]; then
  echo "--- http"; cat "$root/http.log"
  exit 1
fi

# Stop both before copying; the copies are compacted so only the pages' rows remain.
stop_processes
if [ -n "$fixtures" ]; then
  command -v sqlite3 >/dev/null || { echo "FAILED: sqlite3 is needed to write fixtures"; exit 1; }
  mkdir -p "$fixtures"
  rm -f "$fixtures/History" "$fixtures/places.sqlite"
  sqlite3 "$XDG_CONFIG_HOME/chromium/Default/History" "VACUUM INTO '$fixtures/History'"
  sqlite3 "$firefox_profile/places.sqlite" "VACUUM INTO '$fixtures/places.sqlite'"
  # Firefox's own starter bookmarks and their folder go; the small pages and rollback journal keep the file small
  # and readable without its -wal and -shm companions.
  sqlite3 "$fixtures/places.sqlite" "DELETE FROM moz_bookmarks WHERE parent NOT IN (0, 1);
    DELETE FROM moz_places WHERE url NOT LIKE 'http://127.0.0.1:%';
    DELETE FROM moz_origins WHERE host NOT LIKE '127.0.0.1%';
    PRAGMA journal_mode = DELETE; PRAGMA page_size = 4096; VACUUM;" >/dev/null
  echo "fixtures written to $fixtures"
fi
echo "passed"
