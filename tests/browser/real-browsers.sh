#!/usr/bin/env bash
# Real browsers leave the histories the launcher reads:
#   real-browsers.sh <mivora-probe> [<fixture-folder>]
# In a network namespace of its own (loopback only), a local HTTP server serves three pages that
# lead one to the next; headless Chromium and Firefox ESR, each over a fresh profile in a
# temporary home, open the first and follow to the third. `mivora-probe history` must then find
# the three pages of each browser with the browser's name and the time of the visit. With a
# fixture folder, the two history databases are also written there, compacted.
# Exits 77 (skipped) when a browser, python3 or a network namespace is not available.
set -euo pipefail

skip() {
  echo "skipped: $1"
  exit 77
}

probe=$(realpath "$1")
fixtures=${2:+$(realpath -m "$2")}
for tool in chromium firefox-esr python3 unshare ip; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

# Run the rest in a network namespace where only loopback exists: nothing reaches the network.
if [ -z "${MIVORA_REAL_BROWSERS_NETNS:-}" ]; then
  if unshare -n true 2>/dev/null; then
    namespace=(unshare -n)
  elif unshare -rn true 2>/dev/null; then
    namespace=(unshare -rn)
  else
    skip "no network namespace can be made here"
  fi
  exec "${namespace[@]}" env MIVORA_REAL_BROWSERS_NETNS=1 bash "$0" "$@"
fi
ip link set lo up

root=$(mktemp -d /tmp/orvanta-browsers-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share \
       XDG_CACHE_HOME=$root/home/.cache XDG_STATE_HOME=$root/home/.local/state \
       XDG_RUNTIME_DIR=$root/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

# Each page moves on to the next by itself a moment after it has loaded: a navigation of its
# own, not a redirect, so each keeps its own title in the history.
site=$root/site
mkdir -p "$site"
page() {
  local next=""
  [ -n "$3" ] && next="<script>addEventListener('load',()=>setTimeout(()=>location.assign('$3'),1500))</script>"
  printf '<!doctype html><html><head><meta charset="utf-8"><title>%s</title></head><body><p>%s</p>%s</body></html>\n' \
    "$2" "$2" "$next" >"$site/$1"
}
page a.html "Quarterly Report Draft" b.html
page b.html "Onboarding Flow Notes" c.html
page c.html "Release Checklist" ""
port=8765
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site" >"$root/http.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
  sleep 0.1
done
start=http://127.0.0.1:$port/a.html

# Firefox ESR: a profile folder as Firefox names it, with the first-run pages turned off.
firefox_profile=$HOME/.mozilla/firefox/rb7x2k9q.default-esr
mkdir -p "$firefox_profile"
cat >"$HOME/.mozilla/firefox/profiles.ini" <<EOF
[Profile0]
Name=default-esr
IsRelative=1
Path=rb7x2k9q.default-esr
Default=1

[General]
StartWithLastProfile=1
Version=2
EOF
cat >"$firefox_profile/user.js" <<'EOF'
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.startup.page", 0);
user_pref("startup.homepage_welcome_url", "");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.enabled", false);
EOF

# Chromium writes its history about ten seconds after a visit and drops what is unwritten when
# it is stopped, so both run until the probe sees their three visits.
chromium --headless --no-sandbox --disable-gpu --no-first-run --no-default-browser-check \
  --user-data-dir="$XDG_CONFIG_HOME/chromium" "$start" >"$root/chromium.log" 2>&1 &
pids+=($!)
firefox-esr --headless --no-remote --profile "$firefox_profile" "$start" >"$root/firefox.log" 2>&1 &
pids+=($!)

# The probe's visits of one browser as "title|url|date|browser" lines.
visits_of() {
  "$probe" history --browser "$1" "127.0.0.1" 2>/dev/null | python3 -c '
import json, sys
for visit in json.load(sys.stdin).get("visits", []):
    print("|".join([visit["title"], visit["url"], visit["date"], visit["browser"]]))
' 2>/dev/null || true
}

failed=0
for browser in Chromium Firefox; do
  found=
  for _ in $(seq 120); do
    found=$(visits_of "$browser")
    [ "$(grep -c . <<<"$found")" -ge 3 ] && break
    sleep 0.5
  done
  for expected in "Quarterly Report Draft|$start" \
                  "Onboarding Flow Notes|http://127.0.0.1:$port/b.html" \
                  "Release Checklist|http://127.0.0.1:$port/c.html"; do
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
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
wait 2>/dev/null || true
pids=()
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
