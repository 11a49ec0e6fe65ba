#!/usr/bin/env bash
# Activity recording and on-screen text capture of the real program, inside the privacy rules:
#   real-activity-capture.sh <orvanta> <mivora-probe> <part> [<screenshot folder>]
# On a virtual X display with openbox and a private session bus, `orvanta` runs with on-screen
# text capture on in a temporary home while xmessage windows come to the front; the activity
# recorder samples every quarter second (MIVORA_ACTIVITY_SAMPLE_INTERVAL_MS), not every 10 s,
# and on-screen text capture every half second (MIVORA_VISUAL_CAPTURE_INTERVAL_MS), not every
# second. Every part first sees that capture works: "Quarterly report 2024" is recorded as a
# frame holding that text, and a text copied (xclip) in that window is kept. Then, each window in
# front through samples of both recorders and a copy made in it read by the launcher:
#   - windows: a "Change password" window and an excluded application's window,
#   - documents: an "id_rsa — Viewer" window and the window of a document in a folder excluded
#     from search (the desktop remembers the document: GLib writes recently-used.xbel),
#   - first-looks: a "cert-….pem — Viewer" window the desktop remembers nothing of, a document of
#     the excluded folder registered half a second after its window came to the front, the
#     excluded one of two same-named documents (the other used since) and a "Q3 Review - Document
#     Viewer" window whose title does not name its excluded document, both documents held open by
#     the window's process,
#   leave no frame of theirs, and their text (a unique marker) is nowhere in the data, state and
#   cache folders (databases, -wal files, logs, read as bytes) nor found by activity search, nor
#   is a text copied while they are in front; a window whose process keeps its own settings open
#   in an excluded hidden folder is still recorded;
#   - locked: with the screen saver active, nothing is stored and `mivora-probe context-health`
#     says "Paused · screen locked"; an `orvanta` started while it is active records nothing.
# Last, an ordinary window is recorded by both recorders, which shows they were sampling all along.
# The part short-looks runs apart: with on-screen text capture off and the activity recorder at
# its own 10-s interval, four windows each in front for 14 s all leave a frame; the last one's
# title changes every second (a page loading) for 5 s first, and its final title is recorded.
# The parts run side by side, each in a home of its own; "all" runs the first four in one home.
# With a screenshot folder, the windows part saves there the screen showing the first window.
# Exits 77 (skipped) when Xvfb, openbox, xmessage, xdotool, xprop, xev, xclip, dbus-run-session,
# jq, Python's GLib bindings or tesseract's English data are not installed.
set -euo pipefail

here=$(realpath "$0")
here=${here%/*}
# shellcheck source=../browser/browser-test-home.sh
. "$here/../browser/browser-test-home.sh"

orvanta=$(realpath "$1")
probe=$(realpath "$2")
part=$3
shots=${4:+$(realpath -m "$4")}
case "$part" in
  windows | documents | first-looks | locked | short-looks | all) ;;
  *) fail "the part is windows, documents, first-looks, locked, short-looks or all, not \"$part\"" ;;
esac
# The tools are looked for once, before the script runs again on a session bus of its own.
if [ -z "${MIVORA_CAPTURE_TEST_BUS:-}" ]; then
  require_tools Xvfb openbox xmessage xdotool xprop xev xclip dbus-run-session gdbus jq
  /usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || skip "Python's GLib bindings are not installed"
  compgen -G "/usr/share/tesseract-ocr/*/tessdata/eng.traineddata" >/dev/null || skip "tesseract's English data is not installed"
  exec env MIVORA_CAPTURE_TEST_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
bus=$DBUS_SESSION_BUS_ADDRESS
make_test_home capture
export DBUS_SESSION_BUS_ADDRESS=$bus
data=$XDG_DATA_HOME/Mivora

fail() {
  echo "FAILED: $1"
  "$probe" timeline frames --db "$data/activity.sqlite" --limit 100000 2>&1 | tail -60 || true
  for log in "$root"/*.log; do echo "--- $(basename "$log")"; tail -15 "$log"; done
  exit 1
}

# The screen saver, inactive at first; `screen_saver true|false` switches it. It starts while
# the display does.
/usr/bin/python3 "$here/screensaver-service.py" false "$root/screensaver.ready" >"$root/screensaver.log" 2>&1 &
pids+=($!)
start_desktop
watch_desktop
deadline=$((SECONDS + 30))
while [ "$SECONDS" -lt "$deadline" ] && [ ! -s "$root/screensaver.ready" ]; do nap 0.05; done
[ -s "$root/screensaver.ready" ] || fail "the test screen saver did not start"
screen_saver() {
  gdbus call --session --dest org.freedesktop.ScreenSaver --object-path /org/freedesktop/ScreenSaver \
    --method org.freedesktop.ScreenSaver.SetActive "$1" >/dev/null
}
# Returns once each bus connection of the running `orvanta` has answered a ping sent now: the bus
# hands a connection its messages in order, so it holds every signal sent before, as the screen
# saver's change.
orvanta_heard_the_bus() {
  local bus=(--session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus)
  local name pid pinged=
  for name in $(gdbus call "${bus[@]}" --method org.freedesktop.DBus.ListNames | grep -o "':[0-9.]*'" | tr -d "'"); do
    pid=$(gdbus call "${bus[@]}" --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null |
          grep -o '[0-9]\+' | tail -1 || true)
    [ "$pid" = "$orvanta_pid" ] || continue
    gdbus call --session --dest "$name" --object-path / --method org.freedesktop.DBus.Peer.Ping >/dev/null ||
      fail "orvanta's bus connection $name did not answer"
    pinged=1
  done
  [ -n "$pinged" ] || fail "orvanta has no connection to the session bus"
}

mkdir -p "$XDG_CONFIG_HOME/mivora" "$XDG_DATA_HOME/applications"
private=$HOME/Private
on_screen_text=true
[ "$part" = short-looks ] && on_screen_text=false
printf '{"onboarding_permissions_completed": true, "context_visual_enabled": %s, "context_visual_excluded_apps": ["xmessage-secret"], "index_excluded_folders": ["%s", "%s"]}\n' \
  "$on_screen_text" "$private" "$HOME/.viewer" >"$XDG_CONFIG_HOME/mivora/defaults.json"
# The recorders sample every quarter and every half second here: their intervals for tests. Short
# looks are looked at on the recorder's own schedule.
if [ "$part" = short-looks ]; then
  unset MIVORA_ACTIVITY_SAMPLE_INTERVAL_MS MIVORA_VISUAL_CAPTURE_INTERVAL_MS
else
  export MIVORA_ACTIVITY_SAMPLE_INTERVAL_MS=250 MIVORA_VISUAL_CAPTURE_INTERVAL_MS=500
fi
# Every xmessage window is "Message" (class Xmessage); a window whose class the test changes to
# Xsecret is the excluded application.
printf '[Desktop Entry]\nName=Message\nExec=xmessage\nType=Application\nStartupWMClass=Xmessage\n' \
  >"$XDG_DATA_HOME/applications/xmessage.desktop"
printf '[Desktop Entry]\nName=Secret Notes\nExec=xmessage\nType=Application\nStartupWMClass=Xsecret\n' \
  >"$XDG_DATA_HOME/applications/xmessage-secret.desktop"

# within <seconds> <pause> <command>...: runs the command until it succeeds, a pause apart, for
# at most that many seconds; the pause "desktop" waits for the desktop's next change (or half a
# second). The bounds are wide: beside a busy suite each step is slow.
within() {
  local deadline=$((SECONDS + $1)) pause=$2
  shift 2
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    if [ "$pause" = desktop ]; then desktop_change; else nap "$pause"; fi
  done
}
# stored_within <seconds> <store>... -- <command>...: as `within`, but runs the command again
# only once one of the named files of the data folder changed (or five seconds passed): a look
# at the frames starts the probe and Python, which cost more than the recorders themselves.
looked_at=$root/data-looked-at
stored_within() {
  local deadline=$((SECONDS + $1)) again=0 file stores=()
  shift
  while [ "$1" != -- ]; do stores+=("$data/$1"); shift; done
  shift
  while :; do
    for file in "${stores[@]}"; do
      [ "$file" -nt "$looked_at" ] && break
      file=
    done
    if [ -n "$file" ] || [ "$SECONDS" -ge "$again" ]; then
      : >"$looked_at"
      again=$((SECONDS + 5))
      "$@" && return 0
    fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
    nap 0.05
  done
}
# log_says <file> <text>: whether the file holds the text (read without starting a process).
log_says() {
  local text=
  IFS= read -r -d '' text 2>/dev/null <"$1" || true
  [[ "$text" == *"$2"* ]]
}

# The panel shows once the program has started; Escape sends it away.
panel_shown() { [ -n "$(launcher_panel)" ]; }
panel_gone() { [ -z "$(launcher_panel)" ]; }
start_orvanta() {
  "$orvanta" >>"$root/orvanta.log" 2>&1 &
  orvanta_pid=$!
  pids+=("$orvanta_pid")
  within 60 desktop panel_shown || fail "the panel did not appear at start-up"
  xdotool key Escape
  within 30 desktop panel_gone || fail "Escape did not send the panel away"
}

# show <title> <body> [<window class>]: an xmessage window brought to the front, with the pid
# a window manager would know it by; returns once it is the active window. A body "file:<path>"
# shows that file, which the window's process keeps open as a viewer does.
show() {
  local input=/dev/null body=("$2")
  if [[ $2 == file:* ]]; then input=${2#file:} body=(-file -); fi
  xmessage -title "$1" -fn "-*-*-*-*-*-*-34-*-*-*-*-*-*-*" "${body[@]}" <"$input" >/dev/null 2>&1 &
  local pid=$! window=
  pids+=("$pid")
  within 30 desktop window_of "$pid" "$1" || fail "the window \"$1\" did not appear"
  [ -n "${3:-}" ] && xdotool set_window --class "$3" "$window"
  xprop -id "$window" -f _NET_WM_PID 32c -set _NET_WM_PID "$pid"
  xdotool windowactivate "$window" 2>/dev/null || true
  shown_window=$window
  # In front once the window manager has made it the active window.
  within 30 desktop in_front "$window" || fail "the window \"$1\" did not come to the front"
}
# window_of <pid> <title>: sets $window to a window of that process, else to the last one of
# that title; false while there is none.
window_of() {
  window=$(xdotool search --pid "$1" --limit 1 2>/dev/null || true)
  if [ -z "$window" ]; then
    window=$(xdotool search --name "^$2\$" 2>/dev/null || true)
    window=${window##*$'\n'}
  fi
  [ -n "$window" ]
}
in_front() { [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$1" ]; }

# The files frames are stored in.
frame_stores=(activity.sqlite activity.sqlite-wal)
frames() { "$probe" timeline frames --db "$data/activity.sqlite" --limit 100000 2>/dev/null || true; }
frame_count() { frames | grep -c '"time"' || true; }
# Whether the marker is anywhere the program writes: its data folder (databases, -wal and -shm
# files, logs) and the state and cache folders, read as bytes, as `strings` would.
written=("$data" "$XDG_STATE_HOME" "$XDG_CACHE_HOME")
stored_anywhere() { grep -rqaF "$1" "${written[@]}" 2>/dev/null; }
stored_in() { grep -rlaF "$1" "${written[@]}" 2>/dev/null | sed "s|^$root/||" | tr '\n' ' '; }
# Whether activity search finds the marker among the stored full-text terms.
searchable() {
  "$probe" activity search "$1" 2>/dev/null | jq -e '(.activities // []) | length > 0' >/dev/null
}
# Keeps the window in front through samples of both recorders: both read a window only once it
# has stayed in front for 2 s, and a further second holds four samples of the activity recorder
# (every quarter second here) and two of on-screen text capture (every half second). The window
# came to the front, or the launcher read a copy made in it, just before.
through_samples() { nap 3; }

# remember <file> [<list>]: the desktop's recently-used list gains the file, used now (GLib's
# bookmark file writes it, as GTK applications do when they open a file); with <list>, the list
# so changed is written there instead, for remember_now to put in place.
remember() {
  /usr/bin/python3 - "$1" "$XDG_DATA_HOME/recently-used.xbel" "${2:-$XDG_DATA_HOME/recently-used.xbel}" <<'PY'
import ctypes, os, sys
glib = ctypes.CDLL("libglib-2.0.so.0")
glib.g_bookmark_file_new.restype = ctypes.c_void_p
glib.g_bookmark_file_load_from_file.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
glib.g_filename_to_uri.restype = ctypes.c_void_p
glib.g_filename_to_uri.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p]
glib.g_bookmark_file_set_mime_type.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
glib.g_bookmark_file_add_application.argtypes = [ctypes.c_void_p] + [ctypes.c_char_p] * 3
glib.g_bookmark_file_to_file.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
bookmarks = glib.g_bookmark_file_new()
if os.path.exists(sys.argv[2]) and not glib.g_bookmark_file_load_from_file(bookmarks, sys.argv[2].encode(), None):
    sys.exit("GLib could not read the recently-used list")
uri = ctypes.string_at(glib.g_filename_to_uri(sys.argv[1].encode(), None, None))
glib.g_bookmark_file_set_mime_type(bookmarks, uri, b"application/octet-stream")
glib.g_bookmark_file_add_application(bookmarks, uri, b"Viewer", b"xmessage %u")
if not glib.g_bookmark_file_to_file(bookmarks, sys.argv[3].encode(), None):
    sys.exit("GLib could not write the recently-used list")
PY
}
# remember_now <list>: the list remember wrote aside replaces the desktop's at once, as GLib
# replaces it (by renaming): a busy machine's start of Python costs the moment nothing.
remember_now() { mv -f "$1" "$XDG_DATA_HOME/recently-used.xbel"; }

# marker <variable>: sets the variable to a text found nowhere else.
marker() { printf -v "$1" 'm%s' "$RANDOM$RANDOM$RANDOM"; }
# offer_copy <text>: copies a text as a user would while the window in front has the focus
# (xclip keeps serving the copy and tells of each request).
copies=0
copy_log=
offer_copy() {
  copy_log=$root/xclip-$((copies += 1)).log
  printf '%s' "$1" | xclip -selection clipboard -verbose >"$copy_log" 2>&1 &
  pids+=($!)
}
# Whether anyone has asked the owner of the last copy for it (xclip waits for request number 2
# once it has served the first).
copy_was_read() { log_says "$copy_log" 'selection request number 2'; }
# copy <text>: as offer_copy; returns once the launcher has read it.
copy() {
  offer_copy "$1"
  within 60 0.05 copy_was_read || fail "the launcher did not read the copy \"$1\""
}
# copy_in_withheld <text>: copies a text while a window capture keeps out has the focus. The
# launcher settles such a change without asking for its text, so there is nothing to wait for;
# check_withheld, after the samples, finds whether it was asked.
copy_in_withheld() { offer_copy "$1"; }

# frames_of <title> <text> text|bare...: whether a frame of that title holds the text (text),
# and whether one holds no text at all (bare); with both, whether there are frames of each.
frames_of() {
  frames | jq -e --arg title "$1" --arg text "$2" '
    [(.frames // [])[] | select(.title == $title)] as $mine
    | all($ARGS.positional[]; . as $kind
          | any($mine[]; if $kind == "text" then .text | contains($text) else .text == "" end))
  ' --args "${@:3}" >/dev/null 2>&1
}
# recorded <title> <text>: shows an ordinary window and waits until on-screen text capture has
# stored a frame of it holding the text; then renames the window and waits until both recorders
# have stored it again: on-screen text capture with the text, the activity recorder a frame of the
# new title alone. (On-screen text capture stores a frame without text only when it reads none,
# which a window it has just read does not give.)
recorded() {
  local title kinds
  show "$1" "$2"
  for title in "$1" "$1 again"; do
    [ "$title" = "$1" ] || xdotool set_window --name "$title" "$shown_window"
    kinds=(text)
    [ "$title" = "$1" ] || kinds+=(bare)
    stored_within 60 "${frame_stores[@]}" -- frames_of "$title" "$2" "${kinds[@]}" && continue
    frames_of "$title" "$2" text || fail "on-screen text capture did not store \"$title\""
    [ "$title" = "$1" ] || frames_of "$title" "$2" bare || fail "the activity recorder did not store \"$title\""
  done
  echo "ok: both recorders stored \"$1\""
}

# short_looks: windows in front for 14 s each, one after the other, as a user glances at files;
# each leaves a frame of its title. The last one is titled anew every second for 5 s before its
# title settles for 14 s, and a frame holds that last title; none holds a title shown for a second.
short_looks() {
  local titles=() title i
  for i in 1 2 3; do
    marker title
    title="Glance $i $title"
    show "$title" "Glance $i"
    titles+=("$title")
    nap 14
  done
  marker title
  show "Loading $title" "Glance 4"
  for i in 1 2 3 4; do
    nap 1
    xdotool set_window --name "Loading $title $i" "$shown_window"
  done
  nap 1
  titles+=("Invoice $title - Viewer")
  xdotool set_window --name "${titles[3]}" "$shown_window"
  nap 14
  show "Done" "Done"
  stored_within 30 "${frame_stores[@]}" -- frames_titled "${titles[@]}" ||
    fail "a window in front for 14 s left no frame (frames of: $(frames | jq -c '[(.frames // [])[].title]'))"
  frames | grep -F "Loading $title" >/dev/null && fail "a title shown for a second was recorded"
  echo "ok: four windows each in front for 14 s all left a frame"
}
# frames_titled <title>...: whether each title has a frame.
frames_titled() {
  frames | jq -e '[(.frames // [])[].title] as $seen | all($ARGS.positional[]; . as $t | any($seen[]; . == $t))' \
    --args "$@" >/dev/null 2>&1
}

start_orvanta
if [ "$part" = short-looks ]; then
  short_looks
  echo "passed"
  exit 0
fi
show "Report" "Quarterly report 2024"
holds_report() { frames | grep 'Quarterly report 2024' >/dev/null; }
stored_within 60 "${frame_stores[@]}" -- holds_report || fail "no frame holds \"Quarterly report 2024\""
echo "ok: a frame holds \"Quarterly report 2024\""
marker kept
copy "Copied $kept"
within 30 0.2 stored_anywhere "$kept" || fail "a copy made in an ordinary window was not kept"
echo "ok: a copy made in an ordinary window is kept"
if [ -n "$shots" ] && { [ "$part" = windows ] || [ "$part" = all ]; }; then
  mkdir -p "$shots"
  import -window root "$shots/activity-capture-quarterly-report.png" 2>/dev/null &&
    echo "screenshot: $shots/activity-capture-quarterly-report.png"
fi

check_withheld() {
  local what=$1 secret=$2 title_pattern=$3
  copy_was_read && fail "$what: the launcher asked for a copy made in it"
  stored_anywhere "$secret" && fail "$what: its text was stored in $(stored_in "$secret")"
  searchable "$secret" && fail "$what: activity search finds its text"
  frames | grep -iE "\"title\": \"[^\"]*($title_pattern)" >/dev/null && fail "$what: a frame names it"
  echo "ok: $what left nothing"
}

withheld_windows() {
  local secret title
  marker secret
  show "Change password" "New password $secret"
  copy_in_withheld "Copied $secret"
  through_samples
  check_withheld "a \"Change password\" window" "$secret" "password"

  marker secret
  show "Secret notes" "Notes $secret" Xsecret
  copy_in_withheld "Copied $secret"
  through_samples
  check_withheld "an excluded application" "$secret" "secret notes"
  if frames | grep '"app": "Secret Notes"' >/dev/null; then fail "an excluded application: a frame of it"; fi
  marker title
  recorded "Afterwards $title" "Quarterly review 2025"
}

withheld_documents() {
  local secret document title
  marker secret
  show "id_rsa — Viewer" "Key $secret"
  copy_in_withheld "Copied $secret"
  through_samples
  check_withheld "an \"id_rsa — Viewer\" window" "$secret" "id_rsa"
  frames | grep 'id_rsa' >/dev/null && fail "an \"id_rsa — Viewer\" window: a document or title names it"

  # The desktop remembers a spreadsheet of the excluded folder, and its window names it.
  marker secret
  document=$private/ledger-$secret.ods
  mkdir -p "$private"
  echo "ledger" >"$document"
  remember "$document"
  show "ledger-$secret.ods — Spreadsheet" "Ledger $secret"
  copy_in_withheld "Copied $secret"
  through_samples
  check_withheld "a document of an excluded folder" "$secret" "ledger-"
  if stored_anywhere "$private"; then
    fail "a document of an excluded folder: its folder is in $(stored_in "$private")"
  fi
  marker title
  recorded "Afterwards $title" "Quarterly review 2025"
}

# The first look at a window decides as the later ones do, and a window's document is the file its
# process has open, whatever its title says or the recently-used list remembers.
first_look_documents() {
  local secret title
  mkdir -p "$private"
  # A certificate the desktop does not remember: only its window's title names it.
  marker secret
  show "cert-$secret.pem — Viewer" "-----BEGIN CERTIFICATE----- $secret"
  copy_in_withheld "Copied $secret"
  through_samples
  check_withheld "a certificate's window" "$secret" "cert-"

  # A document of the excluded folder that its application registers a moment after its window
  # came to the front, as GTK applications do once the file is loaded.
  marker secret
  echo "Minutes $secret" >"$private/minutes-$secret.txt"
  remember "$private/minutes-$secret.txt" "$root/recently-used.next"
  show "minutes-$secret.txt — Editor" "Minutes $secret"
  nap 0.5
  remember_now "$root/recently-used.next"
  copy_in_withheld "Copied $secret"
  through_samples
  check_withheld "a document registered after its window showed" "$secret" "minutes-"

  # A window showing the excluded plan, while a plan of the same name elsewhere was used since
  # (that one is searchable: the marker is only in the excluded one).
  marker secret
  mkdir -p "$HOME/Documents"
  echo "Plan for everyone" >"$HOME/Documents/plan.txt"
  echo "Private plan $secret" >"$private/plan.txt"
  remember "$private/plan.txt"
  remember "$HOME/Documents/plan.txt"
  show "plan.txt — Viewer" "file:$private/plan.txt"
  copy_in_withheld "Copied $secret"
  through_samples
  check_withheld "the excluded one of two same-named documents" "$secret" "plan\\.txt"

  # A viewer titled by its document's own title, not its file name.
  marker secret
  echo "Review $secret" >"$private/review-$secret.pdf"
  show "Q3 Review - Document Viewer" "file:$private/review-$secret.pdf"
  copy_in_withheld "Copied $secret"
  through_samples
  check_withheld "a viewer of an excluded document whose title does not name it" "$secret" "Q3 Review"
  if stored_anywhere "$private"; then
    fail "the excluded folder is in $(stored_in "$private")"
  fi

  # An ordinary window whose program keeps its own files open: settings in a hidden folder of
  # the home, excluded from search as a whole, do not make it private.
  mkdir -p "$HOME/.viewer"
  echo "zoom=2" >"$HOME/.viewer/settings.ini"
  marker title
  recorded_holding "$HOME/.viewer/settings.ini" "Notes $title" "Quarterly review 2025"
}

# recorded_holding <file> <title> <text>: as `recorded`, the window's process keeping the file open.
recorded_holding() {
  local file=$1
  shift
  exec 7<"$file"
  recorded "$@"
  exec 7<&-
}

while_locked() {
  local before health secret title
  screen_saver true
  orvanta_heard_the_bus
  before=$(frame_count)
  marker secret
  show "While locked" "Locked $secret"
  through_samples
  [ "$(frame_count)" -eq "$before" ] || fail "frames were stored with the screen saver active"
  stored_anywhere "$secret" && fail "text was stored with the screen saver active"
  health=$("$probe" context-health)
  grep -q '"capture": "Paused · screen locked"' <<<"$health" || fail "context-health: $health"
  echo "ok: nothing stored while locked; context-health says Paused · screen locked"

  kill "$orvanta_pid"
  wait "$orvanta_pid" 2>/dev/null || true
  start_orvanta
  marker secret
  show "Started locked" "Started $secret"
  through_samples
  [ "$(frame_count)" -eq "$before" ] || fail "an orvanta started while locked stored frames"
  stored_anywhere "$secret" && fail "an orvanta started while locked stored text"
  echo "ok: an orvanta started while locked recorded nothing"
  screen_saver false
  marker title
  recorded "Unlocked $title" "Quarterly review 2025"
}

case "$part" in
  windows) withheld_windows ;;
  documents) withheld_documents ;;
  first-looks) first_look_documents ;;
  locked) while_locked ;;
  all) withheld_windows; withheld_documents; first_look_documents; while_locked ;;
esac
echo "passed"
