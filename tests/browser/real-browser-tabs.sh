#!/usr/bin/env bash
# Real browsers' open tabs as the launcher lists and focuses them:
#   real-browser-tabs.sh <mivora-probe> [<fixture-folder>]
# On a virtual X display with openbox and an accessibility bus, Chromium and Firefox ESR each
# open two pages of a local HTTP server (loopback only) in one window. `mivora-probe tabs` must
# list the four tabs with their titles, and `mivora-probe focus-tab` of each browser's
# background tab must bring that tab to the front without opening another. With a fixture
# folder, the session files the browsers wrote before the focusing are copied there.
# Exits 77 (skipped) when a browser, the X tools or a network namespace is not available.
set -euo pipefail

here=$(dirname "$(realpath "$0")")
# shellcheck source=browser-test-home.sh
. "$here/browser-test-home.sh"

probe=$(realpath "$1")
fixtures=${2:+$(realpath -m "$2")}
bus_launcher=/usr/libexec/at-spi-bus-launcher
require_tools chromium firefox-esr python3 jq unshare ip Xvfb openbox dbus-daemon dbus-send
[ -x "$bus_launcher" ] || skip "the accessibility bus launcher is not installed"
enter_loopback_namespace "$0" "$@"
make_test_home browsers

fail() {
  echo "FAILED: $1"
  for log in "$root"/*.log; do echo "--- $(basename "$log")"; tail -15 "$log"; done
  exit 1
}

start_desktop

# A session bus with the accessibility bus on it, switched on as a screen reader would.
dbus-daemon --session --nofork --print-address=3 3>"$root/bus" >"$root/dbus.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$root/bus" ] && break; nap 0.05; done
DBUS_SESSION_BUS_ADDRESS=$(head -1 "$root/bus")
export DBUS_SESSION_BUS_ADDRESS
"$bus_launcher" --launch-immediately >"$root/atspi.log" 2>&1 &
pids+=($!)
deadline=$((SECONDS + 30))
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the accessibility bus did not start"
  nap 0.05
done
for property in IsEnabled ScreenReaderEnabled; do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:$property variant:boolean:true \
    >/dev/null 2>&1 || true
done
export GNOME_ACCESSIBILITY=1 ACCESSIBILITY_ENABLED=1

page a.html "Quarterly Report Draft"
page b.html "Onboarding Flow Notes"
page c.html "Release Checklist"
page d.html "Budget Review"
serve_pages
site=http://127.0.0.1:$site_port
# Firefox writes its session every 15 seconds by default; once a second keeps the test short.
# The profile is where a new Firefox ESR makes it, under the configuration folder.
firefox_profiles=$XDG_CONFIG_HOME/mozilla/firefox
make_firefox_profile 'user_pref("browser.sessionstore.interval", 1000);'

# Chromium shows its tab strip to the accessibility bus only with accessibility forced on, as a
# screen reader has it.
chromium "${chromium_flags[@]}" --force-renderer-accessibility \
  --user-data-dir="$XDG_CONFIG_HOME/chromium" \
  "$site/a.html" "$site/b.html" >"$root/chromium.log" 2>&1 &
pids+=($!)
firefox-esr --no-remote --profile "$firefox_profile" "$site/c.html" "$site/d.html" \
  >"$root/firefox.log" 2>&1 &
pids+=($!)

# The probe's tabs as "id|title|url|browser" lines.
tabs_listed() {
  "$probe" tabs 2>/dev/null | jq -r '.tabs[]? | [.id, .title, .url, .browser] | join("|")' 2>/dev/null || true
}

# A tab reads its address as its title until the page has loaded.
titled_tabs() {
  local count=0 id title rest
  while IFS='|' read -r id title rest; do
    [ -n "$title" ] && [[ "$title" != http:* && "$title" != https:* ]] && count=$((count + 1))
  done <<<"$1"
  echo "$count"
}

# Whether a browser wrote its session or its history since the last call, or five seconds
# passed: the probe reads the tabs from the session files and a title a session lacks from the
# history (Chromium's, written about ten seconds after a visit), and a look costs a start of the
# probe and of jq. Looks are at least two seconds apart: a loading browser writes its files
# several times a second, and beside a busy suite a start of the probe costs a third of a
# second. (Times in microseconds, read without starting a process.)
read_at=$root/sessions-read
read_again_at=0
look_not_before=0
sessions_changed() {
  local now=${EPOCHREALTIME/./}
  [ "$now" -ge "$look_not_before" ] || return 1
  any_newer "$read_at" "$XDG_CONFIG_HOME"/chromium/Default/Sessions/* \
    "$XDG_CONFIG_HOME"/chromium/Default/History* "$firefox_profile"/sessionstore-backups/* \
    "$firefox_profile"/places.sqlite* || [ "$now" -ge "$read_again_at" ] || return 1
  : >"$read_at"
  look_not_before=$((now + 2000000))
  read_again_at=$((now + 5000000))
}

# A browser on a loaded machine may take a minute or more to write its session the first time.
listed=
deadline=$((SECONDS + 120))
while [ "$SECONDS" -lt "$deadline" ]; do
  if sessions_changed; then
    listed=$(tabs_listed)
    [ "$(titled_tabs "$listed")" -ge 4 ] && break
  fi
  nap 0.1
done
echo "tabs:"
sed 's/^/  /' <<<"$listed"
[ "$(titled_tabs "$listed")" -eq 4 ] || fail "the probe did not list the four tabs with titles"
for expected in "tab::chromium::[0-9]*::1|Quarterly Report Draft|$site/a.html|Chromium" \
                "tab::chromium::[0-9]*::2|Onboarding Flow Notes|$site/b.html|Chromium" \
                "tab::firefox-esr::1::1|Release Checklist|$site/c.html|Firefox ESR" \
                "tab::firefox-esr::1::2|Budget Review|$site/d.html|Firefox ESR"; do
  grep -qx "$expected" <<<"$listed" || fail "no tab \"$expected\""
done

# The session files as they are now, with the first tab of each window in front.
if [ -n "$fixtures" ]; then
  mkdir -p "$fixtures"
  session=$(ls -t "$XDG_CONFIG_HOME"/chromium/Default/Sessions/Session_* | head -1)
  cp "$session" "$fixtures/Session"
  cp "$firefox_profile/sessionstore-backups/recovery.jsonlz4" "$fixtures/recovery.jsonlz4"
  echo "fixtures written to $fixtures"
fi

# The browsers' windows as "title" lines and their page tabs in the accessibility tree. Beside a
# busy suite a browser may take longer than the launcher's time-out for one answer (150 ms) to
# answer the accessibility bus: the probe lets each message wait up to 5 s.
message_wait=(--message-wait 5000)
window_titles() {
  "$probe" windows "${message_wait[@]}" 2>/dev/null | jq -r '.windows[]?.title'
}
page_tab_count() {
  "$probe" windows "${message_wait[@]}" 2>/dev/null |
    jq '[.candidates[]? | select(.metadata.browserTab? == "true")] | length'
}

# Reads the page-tab count until it is four, for at most a minute; leaves the last count in
# `seen`.
wait_for_four_page_tabs() {
  seen=
  local deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    seen=$(page_tab_count)
    [ "$seen" = 4 ] && return
    nap 0.5
  done
}

# Each browser's second tab is in the background; focusing it brings it to the window's front.
# The tab strips reach the accessibility bus a moment after the windows appear.
wait_for_four_page_tabs
if [ "$seen" != 4 ]; then
  "$probe" windows "${message_wait[@]}" >"$root/windows.log" 2>&1 || true
  fail "the accessibility tree shows ${seen:-no} page tabs of four"
fi
for tab in "Onboarding Flow Notes|$(grep -o '^tab::chromium::[0-9]*::2' <<<"$listed")" \
           "Budget Review|tab::firefox-esr::1::2"; do
  IFS='|' read -r title id <<<"$tab"
  window_titles | grep "^$title" >/dev/null && fail "\"$title\" was already in front"
  answer=$("$probe" focus-tab "$id" "${message_wait[@]}")
  grep -q '"focused": true' <<<"$answer" || fail "focus-tab $id answered $answer"
  shown=
  deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    window_titles | grep "^$title" >/dev/null && { shown=1; break; }
    nap 0.1
  done
  [ -n "$shown" ] || fail "focusing $id left the windows at: $(window_titles | tr '\n' ';')"
  echo "ok: focus-tab $id brought \"$title\" to the front"
done
# Right after a focusing a browser redraws its tab strip: the count is read until it is four
# again. Another tab stays.
wait_for_four_page_tabs
[ "$seen" = 4 ] || fail "focusing opened another tab (${seen:-no} page tabs)"

echo "passed"
