# Shared by the real-browser tests (sourced): a network namespace with loopback only, a temporary
# home (make_test_home, from the script tests' shared helper), a local HTTP server for small pages
# and a Firefox ESR profile without first-run pages.

# shellcheck source=../scripts/test-home.sh
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/test-home.sh"

# Runs the calling script again in a network namespace where only loopback exists, so nothing
# reaches the network: enter_loopback_namespace "$0" "$@".
enter_loopback_namespace() {
  if [ -z "${MIVORA_REAL_BROWSERS_NETNS:-}" ]; then
    local namespace
    if unshare -n true 2>/dev/null; then
      namespace=(unshare -n)
    elif unshare -rn true 2>/dev/null; then
      namespace=(unshare -rn)
    else
      skip "no network namespace can be made here"
    fi
    exec "${namespace[@]}" env MIVORA_REAL_BROWSERS_NETNS=1 bash "$@"
  fi
  ip link set lo up
}

# A virtual desktop: Xvfb with openbox; DISPLAY is set to it. `fail` must be defined. Returns
# once openbox manages the screen (it runs its start-up command then): a window shown before
# would lose the focus when it takes over, and the launcher's panel hides when it loses it.
start_desktop() {
  start_display 1280x800
  openbox --startup "touch $root/openbox-started" >"$root/openbox.log" 2>&1 &
  pids+=($!)
  local deadline=$((SECONDS + 30))
  until [ -f "$root/openbox-started" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "openbox did not start"
    nap 0.05
  done
}

# any_newer <stamp> <file...>: whether one of the files changed after the stamp file was written.
any_newer() {
  local stamp=$1 file
  shift
  for file in "$@"; do [ "$file" -nt "$stamp" ] && return 0; done
  return 1
}

# page <file> <title> [<next page>]: a page that, with a next page, moves on to it by itself a
# moment after it has loaded — a navigation of its own, not a redirect, so each keeps its own
# title in the history.
site_port=8765
page() {
  local next=""
  [ -n "${3:-}" ] && next="<script>addEventListener('load',()=>setTimeout(()=>location.assign('$3'),1500))</script>"
  mkdir -p "$root/site"
  printf '<!doctype html><html><head><meta charset="utf-8"><title>%s</title></head><body><p>%s</p>%s</body></html>\n' \
    "$2" "$2" "$next" >"$root/site/$1"
}

# The distribution's Python where there is one: a python3 found first on PATH may be a version
# manager's shim, which takes about a second to start. (The probe's answers are read with jq,
# whose start costs a tenth of Python's.)
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# Serves the pages; returns once the server accepts connections.
serve_pages() {
  "$python" -m http.server "$site_port" --bind 127.0.0.1 --directory "$root/site" >"$root/http.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$site_port") 2>/dev/null && return
    nap 0.05
  done
}

# A Firefox ESR profile folder as Firefox names it, with the first-run pages turned off; extra
# preference lines may follow as arguments. It is made in $firefox_profiles: ~/.mozilla/firefox
# unless set, as older releases made it; a new Firefox ESR makes it in
# $XDG_CONFIG_HOME/mozilla/firefox, with an installs.ini beside profiles.ini.
firefox_profile=
make_firefox_profile() {
  local profiles=${firefox_profiles:-$HOME/.mozilla/firefox}
  firefox_profile=$profiles/rb7x2k9q.default-esr
  mkdir -p "$firefox_profile"
  cat >"$profiles/installs.ini" <<INSTALLS
[3B6073811A6ABF12]
Default=rb7x2k9q.default-esr
Locked=1
INSTALLS
  cat >"$profiles/profiles.ini" <<PROFILES
[Profile0]
Name=default-esr
IsRelative=1
Path=rb7x2k9q.default-esr
Default=1

[General]
StartWithLastProfile=1
Version=2
PROFILES
  cat >"$firefox_profile/user.js" <<'PREFS'
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.startup.page", 0);
user_pref("startup.homepage_welcome_url", "");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.enabled", false);
PREFS
  # What a fresh profile starts besides the pages and no check reads: the new-tab page and its
  # preloading, spare and separate content processes (one content process hosts the pages; the
  # tab strip and the session file are the same), the media, network and fork-server helper
  # processes, safe-browsing lists, connectivity and portal checks, telemetry, studies, and
  # add-on, search and plug-in updates. On a busy machine they cost a third of Firefox's start.
  cat >>"$firefox_profile/user.js" <<'PREFS'
user_pref("browser.newtab.preload", false);
user_pref("browser.newtabpage.enabled", false);
user_pref("dom.ipc.processPrelaunch.enabled", false);
user_pref("fission.autostart", false);
user_pref("dom.ipc.processCount", 1);
user_pref("extensions.webextensions.remote", false);
user_pref("browser.tabs.remote.separatePrivilegedContentProcess", false);
user_pref("browser.tabs.remote.separatePrivilegedMozillaWebContentProcess", false);
user_pref("media.rdd-process.enabled", false);
user_pref("network.process.enabled", false);
user_pref("dom.ipc.forkserver.enable", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("browser.safebrowsing.update.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("extensions.pocket.enabled", false);
user_pref("extensions.screenshots.disabled", true);
user_pref("toolkit.telemetry.enabled", false);
user_pref("toolkit.telemetry.unified", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("app.normandy.enabled", false);
user_pref("app.shield.optoutstudies.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("browser.search.update", false);
user_pref("media.gmp-manager.updateEnabled", false);
PREFS
  local line
  for line in "$@"; do echo "$line" >>"$firefox_profile/user.js"; done
}

# Chromium runs as one process: its browser, page, network, storage and compositing parts
# would otherwise start some ten processes, each a costly start on a busy machine (a third of
# its CPU in a short run). The pages, the tab strip, the session and the history are the same.
chromium_flags=(--no-sandbox --disable-gpu --no-first-run --no-default-browser-check
                --password-store=basic --single-process)
