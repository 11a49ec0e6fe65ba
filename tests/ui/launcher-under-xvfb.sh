#!/usr/bin/env bash
# Runs the launcher on a virtual X display with openbox, as a user would meet it:
#   launcher-under-xvfb.sh panel <orvanta> <fixtures> <artifacts>
#     the hot key shows and hides the panel, another window taking the focus hides it, typing
#     shows results from the index, the panel carries the program's icon; a screenshot of the
#     panel is saved in <artifacts>.
#   launcher-under-xvfb.sh application <orvanta> <fixtures> <artifacts>
#     the first run shows "Set Up Orvanta" on its welcome page and no panel until its primary
#     pill was clicked through the four pages (a screenshot of each), the model page having set
#     up Local AI by itself from a manifest of file:// addresses; a second start and
#     `orvanta --toggle` reach the running launcher; a launcher over another home runs beside
#     it; Ctrl+, opens the settings and Ctrl+Q there quits.
#   launcher-under-xvfb.sh texts <orvanta> <fixtures> <artifacts>
#     screenshots of the panel's texts for a person to read: the footer's key hints, the
#     actions menu (Ctrl+K), a status line (Ctrl+Backspace, then Ctrl+Z) and the "@" chips.
#   launcher-under-xvfb.sh taken-hotkey <orvanta> <fixtures> <artifacts>
#     under openbox's stock configuration, which binds Alt+Space itself, the launcher says the
#     hot key could not be registered and keeps running.
#   launcher-under-xvfb.sh dead-ends <orvanta> <fixtures> <artifacts>
#     under openbox's stock configuration, which holds Alt+Space: the first run's last page
#     and the General page say the key is used by another program; the calendar's permission
#     row of the panel opens Settings at the calendar folders with the calendar switched on,
#     the Search page showing the on-screen text status; a minimised Settings window comes back
#     with Ctrl+, restored, on top and focused, and Escape closes it (screenshots
#     dead-ends-*.png).
#   launcher-under-xvfb.sh clipboard <orvanta> <fixtures> <artifacts>
#     text copied with xclip joins the clipboard history (read back through mivora-probe, built
#     beside orvanta), a copy marked by a password manager or holding a token of a well-known
#     shape (GitLab, Slack, OpenAI, GitHub, AWS, a Slack webhook, a JWT) does not, while
#     look-alikes (a git hash, a UUID, "sk-" in prose, an address with ";") do; screenshots show
#     "clipboard", "2+2" and the question Empty Trash asks before it deletes. A copy of 5.4 MB
#     is found by the words of its opening, not by a word far inside it, and choosing it in the
#     panel puts it back whole on the clipboard.
#   launcher-under-xvfb.sh large-copy <orvanta> <fixtures> <artifacts>
#     copies of a web server's log of 40 MB (LARGE_COPY_MB) leave the panel answering: while the application that offers one holds
#     back its text, once the launcher has asked for it, a short request typed in the panel
#     answers, and the copy joins the history when sent; a copy made with xclip keeps the
#     launcher's peak memory (VmHWM) within five times its size of what it was before both, is
#     found by the words of its opening, and choosing it puts it back whole on the clipboard.
#   launcher-under-xvfb.sh unruly-owners <orvanta> <fixtures> <artifacts>
#     clipboard owners that misbehave (mivora_selection_owner, built beside orvanta): one sending
#     pieces without end leaves the launcher's peak memory within the 128 MB a copy may take and
#     a margin, is said once in the failure log, its memory given back, and the copy after it is
#     kept; while one sends a byte a second, a copy made with xclip joins the history within
#     5 s; ones answering numbers for text leave no copy. A copy of 60 MB leaves the records
#     store's files within 1.25 times its size, also after the launcher ended on SIGTERM.
#   launcher-under-xvfb.sh windows <orvanta> <fixtures> <artifacts>
#     with a session bus and the accessibility bus, a Qt notebook window (built beside orvanta)
#     is the window row of "notebook window" in a live evaluation; screenshots show the panel
#     for "notebook window" and for the name of one of its tabs.
#   launcher-under-xvfb.sh desktop-windows <orvanta> <fixtures> <artifacts>
#     with an XTerm and two xmessage windows (a program without a desktop entry) open,
#     screenshots show the panel for "show my windows", "switch to the terminal window",
#     "switch to the editor window" and "backup finished".
#   launcher-under-xvfb.sh local-ai <orvanta> <fixtures> <artifacts>
#     Local AI installed by mivora-probe from a manifest of file:// addresses (the fixture model
#     and a venv of /usr/bin/python3; prepare-local-ai.sh makes it in the folder
#     MIVORA_XVFB_LOCAL_AI names, or in the run's own folder, and it is copied): after the
#     launcher's health check, "budget" over three budget files is re-ranked by the model, whose
#     worker then runs; a screenshot shows the status line. Damaged model files make the health
#     check say so.
#   launcher-under-xvfb.sh long-paste <orvanta> <fixtures> <artifacts>
#     one paste (Ctrl+V, copied with xclip) of 8,000 hexadecimal characters, then of a word of
#     4,000 non-ASCII letters, answers "No results" while the launcher's peak memory (VmHWM)
#     stays within 200 MB of what it was before; a short request typed after each still
#     answers, and the field clears (screenshots long-paste-*.png).
#   launcher-under-xvfb.sh odd-documents <orvanta> <fixtures> <artifacts>
#     with PDF files made to hurt the PDF library in the home (a CMap naming itself, an object
#     stream holding a 1 GB array, a first page drawing a 60000 x 60000 image), the launcher
#     crawls them, names each once in the failure log and keeps running; their previews show
#     the file's icon, as a PDF no reader can open does, while an ordinary PDF's shows its page
#     (screenshots odd-documents-*.png).
#   launcher-under-xvfb.sh heavy-previews <orvanta> <fixtures> <artifacts>
#     with pictures that cost a decoder far more than their size in the home (a JPEG of 299
#     bytes declaring 28000 x 28000 pixels, a 5700 x 5700 PNG whose thumbnail-cache entry is as
#     large), photos of 60 MP (sequential and progressive JPEGs) and of 200 MP, and PDFs whose
#     first page takes its reader seconds to draw: the preview pane shows the JPEG's icon within
#     300 MB of the launcher's peak memory before, the photos' pictures with its peak growing by
#     less than 150 MB, the PNG's thumbnail costs its main thread under a second of processor
#     time, the PNG's large preview (Shift+Space) shows the picture, the PDF's answers Escape
#     while its page is still being drawn and the drawing ends with it, and twenty large previews
#     of such PDFs opened and closed in a row leave at most one reader drawing and the launcher's
#     memory within 30 MB of where it was (screenshots heavy-previews-*.png). Then, with a
#     picture on storage that stopped answering (a FUSE folder whose reads never return, where
#     /dev/fuse is usable), the launcher told to end (SIGTERM) while its large preview is being
#     prepared ends within seconds, and a launcher started after it shows its panel.
#   launcher-under-xvfb.sh browsed-pictures <orvanta> <fixtures> <artifacts>
#     twenty copies of a 4400 x 4400 PNG of 16 bits a channel listed by one request, moved over
#     with Down every 120 ms with the pane shown: the launcher's peak memory (VmHWM, reset
#     before) grows by at most 150 MB and the last row's thumbnail shows within 3 s of the last
#     key (or, on a machine so busy that one thumbnail alone takes over a second, within twice
#     that and a second: the helpers the moves ended are started again meanwhile). Ordinary pictures the launcher used to decode whole (a PNG of 16 bits a channel, one
#     with alpha, an interlaced one, a WebP with alpha, all 4400 x 4400) show in the pane and in
#     the large preview each with the peak growing by at most 60 MB, as does an application's
#     row whose Icon= names such a PNG. A BMP cut to 2,000 bytes previewed after another BMP
#     shows none of the other's pixels in the pane or the large preview (screenshots
#     browsed-pictures-*.png).
#   launcher-under-xvfb.sh stopped-share <orvanta> <fixtures> <artifacts>
#     with a share in the home (a FUSE folder, where /dev/fuse is usable) whose server goes away
#     as a whole (every call on it waits, as on a hard NFS or sshfs mount): a request listing
#     one of its indexed files, typed after it stopped, draws its row, the panel then takes a
#     new request and `orvanta --toggle`, its main thread never waiting on the share, and the
#     large preview of the share's file shows its name; its other file sent to the Trash stays
#     there, the panel taking a new request meanwhile; the same in a launcher started while
#     the share is stopped, for a local request whose list also holds the share's files
#     (screenshots stopped-share-*.png).
#   launcher-under-xvfb.sh failing-share <orvanta> <fixtures> <artifacts>
#     with a share in the home (a FUSE folder, where /dev/fuse is usable) holding 30 indexed
#     notes: once the share fails every call (ENOTCONN, as an sshfs whose server died), and
#     again once its server is gone, the running launcher still lists the notes by their names,
#     and the failure log says once that the share failed (screenshots failing-share-*.png).
#   launcher-under-xvfb.sh slow-share <orvanta> <fixtures> <artifacts>
#     with shares answering each call in 20 ms and in 50 ms, each holding 100 notes in one
#     folder (MIVORA_XVFB_SLOW_SHARE_NOTES), and a local note listed after them: the launcher
#     indexes them all, never saying a share did not answer; every request for them lists the
#     shares' notes, in the running launcher and in a live evaluation (with the local note where
#     it ranks among the report's rows), and no line says a source was left out of a search; a
#     note deleted on the slower share leaves the rows of its request once a search checked it
#     (screenshots slow-share-*.png).
#   launcher-under-xvfb.sh lying-pictures <orvanta> <fixtures> <artifacts>
#     with pictures whose headers tell far less than decoding them costs in the home (SVG
#     drawings of a few bytes naming ten 6000 x 6000 PNGs, carrying five copies of one, drawing
#     20,000 finely dashed curves, or naming a FIFO nothing writes to, and an ICO whose
#     directory says 16 x 16 but which holds a 6300 x 6300 PNG): the pane and the large preview
#     of each are made (the picture, or the icon with the failure log naming the file), the
#     launcher's peak memory (VmHWM, reset before each) grows by at most 100 MB for each, and
#     after the FIFO's previews no process waits to read the FIFO and the launcher's threads
#     come back to their number before (screenshots lying-pictures-*.png). A two-frame
#     animated WebP of 5150 x 3860 (where img2webp is installed) shows its first frame in both,
#     with the peak growing by at most 60 MB.
#   launcher-under-xvfb.sh held-records <orvanta> <fixtures> <artifacts>
#     while another process holds the records store for 30 s (an exclusive transaction, as a
#     backup takes), Return on a calculation's row copies it and hides the panel, and the hot
#     key shows the panel again within 2 s; the choice waits for the store, never the panel.
set -euo pipefail
# A step that fails outside a check ends the entry; it says which, as a failed check does.
set -E
trap 'echo "FAILED: line $LINENO: \"$BASH_COMMAND\" ended with status $?"; tell_what_was' ERR
# Says how the launcher ended, when it ended before the check that failed.
launcher=
tell_launcher_end() {
  local state= status=0
  [ -n "$launcher" ] || return 0
  { read -r _ _ state _ <"/proc/$launcher/stat"; } 2>/dev/null || true
  [ -z "$state" ] || [ "$state" = Z ] || return 0
  wait "$launcher" 2>/dev/null || status=$?
  if ((status > 128)); then
    echo "the launcher had ended on signal $((status - 128)) ($(kill -l "$status" 2>/dev/null))"
  else
    echo "the launcher had ended with status $status"
  fi
}

# shellcheck source=../scripts/test-home.sh
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/test-home.sh"

mode=$1
{ read -r orvanta; read -r fixtures; read -r artifacts; } < <(realpath -m "$2" "$3" "$4")
for tool in Xvfb openbox xdotool xwininfo xprop xev import; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

root=$(mktemp -d /tmp/orvanta-xvfb-XXXXXX)
pids=()
# Last started, first ended: the clients go while their display is still there (an xterm that
# was told to end while it was losing its display hung in its own signal handler).
# A FUSE folder whose reads never return is taken away as its program ends: every read still
# waiting on it fails then, so no process stays stuck on it.
hung_mounts=()
share_flag=
cleanup() {
  local i mount
  # A stopped share answers again, so nothing waiting on it stays stuck.
  [ -z "$share_flag" ] || rm -f "$share_flag"
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop_child "${pids[i]}"; done
  wait 2>/dev/null || true
  for mount in "${hung_mounts[@]}"; do
    abort_fuse_connection "$mount"
    umount -l "$mount" 2>/dev/null || fusermount3 -uz "$mount" 2>/dev/null || true
  done
  rm -rf "$root"
}
# abort_fuse_connection <mount point>: ends the FUSE connection of the mount there, which fails
# every call still waiting on it, whatever its program does. The connection is found in the
# mount table (its device's minor number), never by a call on the mount, which could wait.
abort_fuse_connection() {
  local _id _parent device _root point _rest
  while read -r _id _parent device _root point _rest; do
    [ "$point" = "$1" ] || continue
    [ ! -w "/sys/fs/fuse/connections/${device#*:}/abort" ] ||
      echo 1 >"/sys/fs/fuse/connections/${device#*:}/abort" 2>/dev/null || true
  done </proc/self/mountinfo
}
trap cleanup EXIT

export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share \
       XDG_CACHE_HOME=$root/home/.cache XDG_STATE_HOME=$root/home/.local/state \
       XDG_RUNTIME_DIR=$root/runtime
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" \
  "$artifacts"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# The first run's model page installs the fixture model from a manifest of file:// addresses
# (when Python's numpy is there); they are made while the display starts.
model_id=orvanta/viza-embed-compact-6x384
tools=${fixtures%/*}/../tools
if [ "$mode" = application ]; then
  # numpy, venv and pip are looked up without importing numpy: the fixture tool imports it next.
  (pip=$(/usr/bin/python3 -c 'import importlib.util, sys
found = {name: importlib.util.find_spec(name) is not None for name in ("numpy", "venv", "pip")}
if not (found["numpy"] and found["venv"]):
    sys.exit(1)
print(found["pip"])' 2>/dev/null) || exit 0
   # With the distribution's pip the model page's environment is made without a pip of its
   # own: bootstrapping one costs seconds of CPU, and the installer's own road with it is
   # checked by PythonInstallerTest and by prepare-local-ai.sh's install.
   [ "$pip" != True ] || : >"$root/debian-pip"
   # The interpreter whose numpy was checked; the one first on PATH may be slower to start.
   /usr/bin/python3 "$tools/make-viza-fixture-model" "$root/model" >/dev/null
   /usr/bin/python3 "$tools/make-model-manifest" "$model_id" "file://$root/model/" "$root/model" \
     >"$root/manifest.part"
   mv "$root/manifest.part" "$root/manifest.json") &
  model_maker=$!
fi

# Generous waits: the tests also run beside a full parallel test run. MIVORA_TEST_PATIENCE
# multiplies them for slower builds (scripts/sanitize sets it).
patience=${MIVORA_TEST_PATIENCE:-1}
# The time the whole entry may take (its ctest limit less the time to end its processes): no
# wait runs past it, so a slow machine fails a step with its message, never the entry's limit.
entry_budget=${MIVORA_XVFB_BUDGET:-$((100 * patience))}
entry_deadline=$((SECONDS + entry_budget))
# Milliseconds between typed keys.
typing_delay=15
# The waits below nap (test-home.sh) between looks instead of starting a sleep: a process per
# look was about half the test's work. Without it a look takes less time under load, so the
# waits count twice the looks they did.
# Xvfb picks a free display itself and writes its number, so parallel tests never collide.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$root/display" >"$root/xvfb.log" 2>&1 &
pids+=($!)
display=
for ((_n = 400 * patience; _n > 0; _n--)); do
  { read -r display <"$root/display"; } 2>/dev/null || true  # not there before Xvfb opens it
  [ -n "$display" ] && break
  nap 0.05
done
[ -n "$display" ] || { echo "FAILED: Xvfb did not start"; cat "$root/xvfb.log"; exit 1; }
export DISPLAY=:$display

# Openbox runs its start-up command once it manages the screen and holds its key bindings.
openbox_options=(--startup "touch $root/openbox-started")
[ "$mode" = taken-hotkey ] || [ "$mode" = dead-ends ] ||
  openbox_options+=(--config-file "$fixtures/openbox-rc.xml")
openbox "${openbox_options[@]}" >"$root/openbox.log" 2>&1 &
pids+=($!)
for ((_n = 200 * patience; _n > 0; _n--)); do
  [ -f "$root/openbox-started" ] && break
  nap 0.05
done
[ -f "$root/openbox-started" ] || { echo "FAILED: openbox did not start"; cat "$root/openbox.log"; exit 1; }

# The waits below look again when the desktop reports a change, not many times a second (a
# look starts a process): watch_desktop (test-home.sh) reports each change of the root window's
# properties, where openbox names the windows it manages and the active one, and watch_window
# adds the changes of one window (its size, map state and properties). A wait looks again after
# each report (desktop_change), or after half a second without one.
watch_desktop
watched_windows=" "
watch_window() {
  [ -n "$1" ] && [[ $watched_windows != *" $1 "* ]] || return 0
  watched_windows+="$1 "
  xev -id "$1" -event structure -event property >"$root/desktop-events" 2>/dev/null &
  pids+=($!)
}
# desktop_wait <seconds> <command>...: runs the command until it succeeds, again after each
# change of the desktop; false after <seconds> (times the patience) without success.
desktop_wait() {
  local wait_deadline
  deadline_in $(($1 * patience))
  local deadline=$wait_deadline
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    desktop_change
  done
}

fail() {
  echo "FAILED: $*"
  [ "$SECONDS" -lt "$entry_deadline" ] || echo "(the $entry_budget s this entry may take had run out)"
  tell_what_was
  exit 1
}
# What the launcher and the desktop were when a check failed.
tell_what_was() {
  [ -n "${root:-}" ] || return 0
  tell_launcher_end
  import -window root "$artifacts/failure-$mode.png" 2>/dev/null || true
  echo "--- orvanta output"; cat "$root/orvanta.log" 2>/dev/null || true
  [ ! -s "$root/second.log" ] || { echo "--- later starts"; cat "$root/second.log"; }
  [ ! -s "$XDG_STATE_HOME/orvanta/failures.log" ] ||
    { echo "--- failure log"; cat "$XDG_STATE_HOME/orvanta/failures.log"; }
  if [ -s "$root/panel-focus" ]; then
    echo "--- the panel's focus events (the focus is now on $(xdotool getwindowfocus 2>&1))"
    grep -E '^Focus(In|Out)|mode Notify' "$root/panel-focus" || true
  fi
}

# look <variable> <command>...: the command's first line of output into the variable, read back
# from a file, so that a look inside a wait starts the command alone, without a subshell.
look() {
  local -n look_into=$1
  shift
  "$@" >"$root/look" 2>/dev/null || true
  look_into=
  read -r look_into <"$root/look" || true
}

# The panel's window while it is on screen (its title is "Orvanta"; the toolkit also keeps an
# unmapped window of that name): visible_panel prints it, find_panel sets $panel to it. The
# launcher keeps that window while it runs: $shown_panel is the one seen on screen last.
shown_panel=
visible_panel() { xdotool search --onlyvisible --limit 1 --name '^Orvanta$' 2>/dev/null || true; }
find_panel() {
  look panel xdotool search --onlyvisible --limit 1 --name '^Orvanta$'
  watch_window "$panel"
}
# panel_is IsViewable|IsUnMapped: whether the panel is on screen, or not.
panel_is() {
  local panel
  find_panel
  [ -z "$panel" ] || shown_panel=$panel
  case $1${panel:+-shown} in IsViewable-shown | IsUnMapped) return 0 ;; esac
  return 1
}
wait_for_state() { desktop_wait 30 panel_is "$1"; }
# The panel holds the keyboard's focus once it is shown and activated. A panel that never gets
# it is still tried after the wait: a lost key shows as a failed check further on.
panel_has_focus() {
  local focus
  [ -n "$panel" ] || find_panel
  look focus xdotool getwindowfocus
  [ -n "$panel" ] && [ "$focus" = "$panel" ]
}
wait_for_panel_focus() {
  local panel=$shown_panel
  [ -n "$panel" ] || find_panel
  desktop_wait 15 panel_has_focus || true
}
# $panel_px: the height of the panel's window found last ($panel), 0 while it is not on
# screen; height_of_panel prints it.
panel_height() {
  local info=
  panel_px=0
  [ -n "$panel" ] && xwininfo -id "$panel" >"$root/look" 2>/dev/null || return 0
  IFS= read -r -d '' info <"$root/look" || true
  [[ $info =~ IsViewable ]] && [[ $info =~ Height:\ +([0-9]+) ]] && panel_px=${BASH_REMATCH[1]}
  return 0
}
height_of_panel() { panel_height; echo "$panel_px"; }
# Waits until the panel grows to <height> (rows arrived), then <seconds> more for the last rows
# to arrive; false when it did not grow that high. The panel's window is found once, into $panel.
panel_grew_to() {
  [ -n "$panel" ] || find_panel
  panel_height
  [ "$panel_px" -ge "$1" ]
}
wait_for_rows() {
  panel=$shown_panel
  [ -n "$panel" ] || find_panel
  desktop_wait 20 panel_grew_to "$1" || true
  nap "$2"
  panel_height
  [ "$panel_px" -ge "$1" ]
}

# $panel_wide: the width of the panel's window found last ($panel); panel_widened and
# panel_narrowed tell whether the preview pane beside the rows is shown.
panel_width() {
  local info=
  panel_wide=0
  [ -n "$panel" ] && xwininfo -id "$panel" >"$root/look" 2>/dev/null || return 0
  IFS= read -r -d '' info <"$root/look" || true
  [[ $info =~ Width:\ +([0-9]+) ]] && panel_wide=${BASH_REMATCH[1]}
  return 0
}
panel_widened() { panel_width; [ "$panel_wide" -gt 680 ]; }
panel_narrowed() { panel_width; [ "$panel_wide" -gt 0 ] && [ "$panel_wide" -le 680 ]; }
# Whether the search of the request on screen ended: the spinner the search bar shows while
# it runs has gone, leaving its box (at the right of the bar, left of its two buttons) the bar's
# background, whose shading changes by a shade at most across it.
search_ended() {
  local plain
  look plain import -window "$panel" -crop 18x18+564+23 +repage -format '%[fx:maxima-minima<0.1]' info:
  [ "$plain" = 1 ]
}
# Waits until the launcher handled every key sent before: xdotool returns once the keys are
# sent, not once they are handled, and a busy launcher may still be at the first. Ctrl+Y shows
# or hides the preview pane and a second Ctrl+Y sets it back, the panel's width changing each
# time, after every key sent before it. The pane shows only beside rows: a request that lists
# none cannot be told so.
keys_handled() {
  local toggled=panel_widened back=panel_narrowed
  panel=$shown_panel
  [ -n "$panel" ] || find_panel
  if panel_widened; then toggled=panel_narrowed back=panel_widened; fi
  xdotool key ctrl+y
  desktop_wait 30 "$toggled" || fail "Ctrl+Y did not show or hide the preview pane"
  xdotool key ctrl+y
  desktop_wait 30 "$back" || fail "a second Ctrl+Y did not set the preview pane back"
}
# Types <request> in the emptied field and waits until its search ended.
type_request() {
  panel=$shown_panel
  xdotool key ctrl+a BackSpace
  xdotool type --delay "$typing_delay" "$1"
  desktop_wait 30 search_ended || fail "the search for \"$1\" did not end"
}
# As type_request, for a request that lists rows, whose selected row a key then acts on: the
# launcher handled its keys (its spinner shows from the key that changes the request) before
# the spinner's going is taken as its search's end. (The preview pane shows only beside rows.)
type_listing_request() {
  panel=$shown_panel
  xdotool key ctrl+a BackSpace
  xdotool type --delay "$typing_delay" "$1"
  keys_handled
  desktop_wait 30 search_ended || fail "the search for \"$1\" did not end"
}
# The names of the windows on screen, for a failure's line.
shown_windows() {
  local id
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    printf '"%s" ' "$(xdotool getwindowname "$id" 2>/dev/null)"
  done
}
# Shows the preview pane with the first row for <request> once the launcher has searched the
# whole request: the pane is hidden while it is typed and shown after it, so that the panel's
# widening says the launcher handled every key before; the spinner then says the search ended
# and its rows are the ones on screen.
preview_of() {
  panel=$shown_panel
  if panel_widened; then
    xdotool key ctrl+y
    desktop_wait 30 panel_narrowed || fail "Ctrl+Y did not hide the preview pane"
  fi
  xdotool key ctrl+a BackSpace
  xdotool type --delay "$typing_delay" "$1"
  xdotool key ctrl+y
  desktop_wait 30 panel_widened || fail "Ctrl+Y did not show the preview pane for \"$1\""
  desktop_wait 30 search_ended || fail "the search for \"$1\" did not end"
  panel_height
  [ "$panel_px" -ge 250 ] || fail "\"$1\" showed no results (panel height $panel_px)"
}

# A small home to index.
printf 'Tetris high scores\n' >"$HOME/Documents/tetris-scores.txt"
printf 'Notes about the tetris clone\n' >"$HOME/Documents/tetris-notes.md"

window_named() { xdotool search --onlyvisible --limit 1 --name "^$1\$" 2>/dev/null || true; }
window_shown() {
  local found
  look found xdotool search --onlyvisible --limit 1 --name "^$1\$"
  [ -n "$found" ]
}
window_gone() { ! window_shown "$1"; }
# Whether $settings is as a window brought forward is: not minimised, the topmost of the
# windows openbox manages, and holding the keyboard's focus.
settings_in_front() {
  local state focus stacking
  look state xprop -id "$settings" -notype _NET_WM_STATE
  [[ $state != *_NET_WM_STATE_HIDDEN* ]] || return 1
  look focus xdotool getwindowfocus
  [ "$focus" = "$settings" ] || return 1
  look stacking xprop -root -notype _NET_CLIENT_LIST_STACKING
  [[ $stacking == *"$(printf '0x%x' "$settings")" ]]
}
wait_for_window() { desktop_wait 30 window_shown "$1"; }

# Types the text; the index of the small home is ready within moments, and the panel grows
# when rows arrive.
type_until_results() {
  xdotool type --delay "$typing_delay" "$1"
  keys_handled
  wait_for_rows 250 0.5 || fail "typing showed no results (panel height $(height_of_panel))"
}

# first_run_page <variable> <window>: the first-run window's page, as the signature of the
# pixels of its progress dots (one per page), which tell the pages apart.
first_run_page() {
  look "$1" import -window "$2" -crop 120x24+240+10 +repage -format '%#' info:
}

# Clicks "Start Searching" until the first-run window goes. At the sanitized speed a click can
# be lost (the launcher under ThreadSanitizer left the last page on screen after one click, and
# a later click went through); a second click after the window began closing does nothing.
click_start_searching() {
  local _n _m
  for ((_n = 10 * patience; _n > 0; _n--)); do
    xdotool mousemove $(($1 + $3 - 60)) $(($2 + $4 - 32)) click 1
    for ((_m = 10; _m > 0; _m--)); do
      window_shown "Set Up Orvanta" || return 0
      nap 0.2
    done
  done
  fail "Start Searching did not close the first run"
}

# Whether the first-run window's primary pill is the blue one that leads on (the model page's
# grey "Setting up…" does not), from the colour of its pixel at <x> <y> in the window.
pill_leads_on() {
  local blue
  look blue import -window "$1" -crop "1x1+$2+$3" +repage -format '%[fx:r*255<100&&b*255>200]' info:
  [ "$blue" = 1 ]
}

# Clicks the first-run window's primary pill (it has no keyboard equivalent) on each of its
# four pages, at the right end of the footer, after a screenshot of the page. The model page
# sets Local AI up by itself and its pill reads "Setting up…" until the model works: its
# screenshot waits until the pill leads on, and the pill is clicked until the page changes.
click_through_first_run() {
  local window x y width height page before now tries _n
  window=$(window_named "Set Up Orvanta")
  for page in welcome model permissions ready; do
    # The welcome page waits for its first drawing and the model page for its setting up to
    # begin; a later page was drawn whole when its progress dots were seen changing.
    case $page in welcome | model) nap 0.6 ;; *) nap 0.1 ;; esac
    import -window "$window" "$artifacts/first-run-$page.png"
    [ "$page" != model ] || cp "$artifacts/first-run-model.png" "$artifacts/first-run-model-setting-up.png"
    panel_is IsUnMapped || fail "the panel showed on the $page page"
    eval "$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print "x=" $4}
                                         /Absolute upper-left Y/ {print "y=" $4}
                                         /Width:/ {print "width=" $2}
                                         /Height:/ {print "height=" $2}')"
    [ "$page" = ready ] && { click_start_searching "$x" "$y" "$width" "$height"; return; }
    first_run_page before "$window"
    tries=$((20 * patience))
    if [ "$page" = model ]; then
      # Setting up Python's environment comes first; its marker is cheaper to watch than the pill.
      for ((_n = 600 * patience; _n > 0; _n--)); do
        [ -z "${MIVORA_VIZA_MODEL_MANIFEST:-}" ] ||
          [ -f "$XDG_DATA_HOME/Mivora/pyenv/.viza-requirements-installed" ] && break
        nap 0.2
      done
      # The pill leads on once the installed model answers a worker's check: its screenshots
      # are taken from then on (the model's file and a worker are cheaper to watch).
      for ((_n = 600 * patience; _n > 0; _n--)); do
        [ -z "${MIVORA_VIZA_MODEL_MANIFEST:-}" ] ||
          [ -f "$XDG_DATA_HOME/Mivora/models/viza/$model_id/model.safetensors" ] && break
        nap 0.2
      done
      for ((_n = 150 * patience; _n > 0; _n--)); do
        [ -z "${MIVORA_VIZA_MODEL_MANIFEST:-}" ] || worker_runs && break
        nap 0.2
      done
      wait_until $((180 * patience)) 0.3 pill_leads_on "$window" $((width - 60)) $((height - 32)) ||
        true
      import -window "$window" "$artifacts/first-run-model.png"
    fi
    for ((_n = tries; _n > 0; _n--)); do
      xdotool mousemove $((x + width - 60)) $((y + height - 32)) click 1
      nap 0.3
      first_run_page now "$window"
      [ "$now" != "$before" ] && continue 2
    done
    fail "the primary pill of the $page page did not lead on"
  done
}

# The fixture model, its manifest and Local AI installed from it by mivora-probe
# (prepare-local-ai.sh). ctest makes them once in the build folder and names it in
# MIVORA_XVFB_LOCAL_AI; a run without it makes its own. True when Local AI can run here; the
# folder is held (shared) until the end.
source_root=$(dirname "$fixtures")/..
local_ai=${MIVORA_XVFB_LOCAL_AI:-$root/local-ai}
prepare_local_ai() {
  [ -n "${MIVORA_XVFB_LOCAL_AI:-}" ] && [ -f "$local_ai/stamp" ] ||
    "$(dirname "${BASH_SOURCE[0]}")/prepare-local-ai.sh" "$local_ai" \
      "$(dirname "$orvanta")/mivora-probe" "$source_root" || fail "Local AI was not prepared"
  exec 8<"$local_ai.lock"
  flock -s 8
  [ -f "$local_ai/manifest.json" ]
}
# Whether a local-AI worker of this home runs (its interpreter lives in the home's venv).
worker_runs() { pgrep -f "$XDG_DATA_HOME/Mivora/pyenv/bin/python3" >/dev/null; }

if [ "$mode" = application ]; then
  # Without Python's numpy the model page says Local AI cannot run here and just continues.
  wait "$model_maker" || fail "the fixture model was not made"
  [ ! -f "$root/manifest.json" ] || export MIVORA_VIZA_MODEL_MANIFEST=$root/manifest.json
  [ ! -f "$root/debian-pip" ] || export MIVORA_PYTHON_ENVIRONMENT_WITHOUT_PIP=1
  "$orvanta" >"$root/orvanta.log" 2>&1 &
  launcher=$!
  pids+=($launcher)
  wait_for_window "Set Up Orvanta" || fail "the first run did not show its window"
  panel_is IsUnMapped || fail "the panel showed before the first run was done"
  click_through_first_run
  wait_for_state IsViewable || fail "Start Searching did not show the panel"
  grep -q '"onboarding_permissions_completed": *true' "$XDG_CONFIG_HOME/mivora/defaults.json" ||
    fail "the finished first run was not stored"
  if [ -n "${MIVORA_VIZA_MODEL_MANIFEST:-}" ]; then
    [ -f "$XDG_DATA_HOME/Mivora/models/viza/$model_id/model.safetensors" ] ||
      fail "the model page did not install the model"
    worker_runs || fail "the model page's check started no worker"
  fi

  "$orvanta" --toggle >>"$root/second.log" 2>&1 || fail "orvanta --toggle failed"
  wait_for_state IsUnMapped || fail "orvanta --toggle did not hide the panel"
  "$orvanta" >>"$root/second.log" 2>&1 || fail "the second start failed"
  wait_for_state IsViewable || fail "a second start did not show the panel"
  kill -0 "$launcher" || fail "the launcher stopped"

  # Another home, another launcher: it starts its own first run instead of forwarding.
  (HOME=$root/other XDG_CONFIG_HOME=$root/other/.config XDG_DATA_HOME=$root/other/.local/share \
     XDG_CACHE_HOME=$root/other/.cache XDG_STATE_HOME=$root/other/.local/state \
     "$orvanta" >"$root/other.log" 2>&1) &
  other=$!
  pids+=($other)
  desktop_wait 10 window_shown "Set Up Orvanta" || true
  kill -0 "$other" 2>/dev/null || fail "the launcher over another home did not keep running"
  kill "$other"

  # The other launcher's window took the focus, which hid this one's panel.
  "$orvanta" >>"$root/second.log" 2>&1 || fail "the third start failed"
  wait_for_state IsViewable || fail "a third start did not show the panel"
  wait_for_panel_focus
  xdotool key alt+space
  wait_for_state IsUnMapped || fail "the hot key did not hide the panel"
  xdotool key alt+space
  wait_for_state IsViewable || fail "the hot key did not show the panel"
  wait_for_panel_focus
  type_until_results tetris
  import -window root "$artifacts/application.png"
  xdotool key ctrl+comma
  wait_for_window "Orvanta Settings" || fail "Ctrl+, did not open the settings"
  xdotool windowactivate --sync "$(window_named "Orvanta Settings")" 2>/dev/null || true
  xdotool key ctrl+q
  for ((_n = 200; _n > 0; _n--)); do kill -0 "$launcher" 2>/dev/null || break; nap 0.05; done
  kill -0 "$launcher" 2>/dev/null && fail "Ctrl+Q did not end the launcher"
  echo "ok: first run through four pages (first-run-*.png), second start, --toggle, two homes, settings and quit; screenshot in $artifacts/application.png"
  exit 0
fi

if [ "$mode" = dead-ends ]; then
  mkdir -p "$XDG_CONFIG_HOME/mivora"
  printf '{"context_visual_enabled": true, "context_activity_enabled": true}\n' \
    >"$XDG_CONFIG_HOME/mivora/defaults.json"
  "$orvanta" >"$root/orvanta.log" 2>&1 &
  pids+=($!)
  wait_for_window "Set Up Orvanta" || fail "the first run did not show its window"
  window=$(window_named "Set Up Orvanta")
  # Welcome, model and permissions pages lead on with their primary pill.
  for page in welcome model permissions; do
    # The welcome page waits for its first drawing; a later page was drawn whole when its
    # progress dots were seen changing.
    if [ "$page" = welcome ]; then nap 0.6; else nap 0.1; fi
    import -window "$window" "$artifacts/dead-ends-first-run-$page.png"
    eval "$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print "x=" $4}
                                         /Absolute upper-left Y/ {print "y=" $4}
                                         /Width:/ {print "width=" $2}
                                         /Height:/ {print "height=" $2}')"
    first_run_page before "$window"
    for ((_n = 20 * patience; _n > 0; _n--)); do
      xdotool mousemove $((x + width - 60)) $((y + height - 32)) click 1
      nap 0.3
      first_run_page now "$window"
      [ "$now" != "$before" ] && break
    done
    [ "$now" != "$before" ] || fail "the $page page did not lead on"
  done
  nap 0.1
  import -window "$window" "$artifacts/dead-ends-first-run-ready.png"
  grep -q ' hot key: Failed to register the hot key Alt+Space: it is used by another program' \
    "$XDG_STATE_HOME/orvanta/failures.log" || fail "the failure log does not name the taken hot key"
  xdotool mousemove $((x + width - 60)) $((y + height - 32)) click 1
  wait_for_state IsViewable || fail "Start Searching did not show the panel"

  # The calendar's row: no calendar can be read in this home.
  wait_for_panel_focus
  xdotool type --delay "$typing_delay" "my meetings today"
  keys_handled
  wait_for_rows 150 1 || fail "\"my meetings today\" showed no calendar row"  # one row
  import -window "$panel" "$artifacts/dead-ends-calendar-row.png"
  xdotool key Return
  wait_for_window "Orvanta Settings" || fail "the calendar row did not open Settings"
  nap 1
  settings=$(window_named "Orvanta Settings")
  import -window "$settings" "$artifacts/dead-ends-calendar-settings.png"
  grep -q '"context_calendar_enabled": *true' "$XDG_CONFIG_HOME/mivora/defaults.json" ||
    fail "the calendar row did not switch the calendar on"

  # Escape closes Settings; Ctrl+, from the panel brings it back, also when minimised.
  xdotool windowactivate --sync "$settings" 2>/dev/null || true
  xdotool key Escape
  desktop_wait 10 window_gone "Orvanta Settings" || true
  [ -z "$(window_named "Orvanta Settings")" ] || fail "Escape did not close Settings"
  "$orvanta" >>"$root/second.log" 2>&1 || fail "the second start failed"
  wait_for_state IsViewable || fail "a second start did not show the panel"
  wait_for_panel_focus
  xdotool key ctrl+comma
  wait_for_window "Orvanta Settings" || fail "Ctrl+, did not open Settings"
  settings=$(window_named "Orvanta Settings")
  xdotool windowminimize --sync "$settings" 2>/dev/null || xdotool windowminimize "$settings"
  desktop_wait 10 window_gone "Orvanta Settings" || true
  "$orvanta" >>"$root/second.log" 2>&1 || fail "the third start failed"
  wait_for_state IsViewable || fail "a third start did not show the panel"
  wait_for_panel_focus
  xdotool key ctrl+comma
  wait_for_window "Orvanta Settings" || fail "Ctrl+, did not bring back the minimised Settings"
  settings=$(window_named "Orvanta Settings")
  desktop_wait 10 settings_in_front ||
    fail "Ctrl+, left Settings behind: $(xprop -id "$settings" _NET_WM_STATE WM_STATE 2>&1 | tr '\n' ' ')" \
      "focus $(xdotool getwindowfocus 2>&1), stacking $(xprop -root _NET_CLIENT_LIST_STACKING 2>&1)"
  import -window root "$artifacts/dead-ends-settings-restored.png"
  # The General page, first in the sidebar, with the taken key.
  eval "$(xwininfo -id "$settings" | awk '/Absolute upper-left X/ {print "x=" $4}
                                          /Absolute upper-left Y/ {print "y=" $4}')"
  xdotool mousemove $((x + 60)) $((y + 28)) click 1
  nap 0.8
  import -window "$settings" "$artifacts/dead-ends-general.png"
  xdotool windowactivate --sync "$settings" 2>/dev/null || true
  xdotool key ctrl+w
  desktop_wait 10 window_gone "Orvanta Settings" || true
  [ -z "$(window_named "Orvanta Settings")" ] || fail "Ctrl+W did not close Settings"
  echo "ok: taken hot key told, calendar row opened Settings, Ctrl+, / Escape / Ctrl+W; screenshots in $artifacts/dead-ends-*.png"
  exit 0
fi

# The first run is done for the panel tests.
mkdir -p "$XDG_CONFIG_HOME/mivora"
printf '{"onboarding_permissions_completed": true}\n' >"$XDG_CONFIG_HOME/mivora/defaults.json"
# The long pastes are not searched in the clipboard history, where their own copy would answer.
[ "$mode" != long-paste ] ||
  printf '{"onboarding_permissions_completed": true, "sources_clipboard_enabled": false}\n' \
    >"$XDG_CONFIG_HOME/mivora/defaults.json"

# The windows mode gives the desktop a session bus with the accessibility bus on it, as a
# desktop session has, before the launcher starts.
if [ "$mode" = windows ]; then
  bus_launcher=/usr/libexec/at-spi-bus-launcher
  command -v dbus-daemon >/dev/null && [ -x "$bus_launcher" ] ||
    { echo "skipped: dbus-daemon or the accessibility bus launcher is not installed"; exit 77; }
  dbus-daemon --session --nofork --print-address=3 3>"$root/bus" >/dev/null 2>&1 &
  pids+=($!)
  for ((_n = 200; _n > 0; _n--)); do [ -s "$root/bus" ] && break; nap 0.05; done
  DBUS_SESSION_BUS_ADDRESS=$(head -1 "$root/bus")
  export DBUS_SESSION_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  "$bus_launcher" --launch-immediately >/dev/null 2>&1 &
  pids+=($!)
  notebook=$(dirname "$orvanta")/mivora_notebook_window
  mkdir -p "$XDG_DATA_HOME/applications"
  printf '[Desktop Entry]\nType=Application\nName=Notebook\nExec=%s\nStartupWMClass=mivora_notebook_window\n' \
    "$notebook" >"$XDG_DATA_HOME/applications/org.example.Notebook.desktop"
fi

# The local-AI mode takes Local AI as mivora-probe installed it from the manifest, before the
# start.
probe=$(dirname "$orvanta")/mivora-probe
if [ "$mode" = local-ai ]; then
  prepare_local_ai || { echo "skipped: /usr/bin/python3 has no numpy or venv"; exit 77; }
  cp -a "$local_ai/data/Mivora" "$XDG_DATA_HOME/"
  export MIVORA_VIZA_MODEL_MANIFEST=$local_ai/manifest.json
  printf 'Budget for the quarter\n' >"$HOME/Documents/budget-notes.txt"
  printf 'Notes: the budget meeting moved\n' >"$HOME/Documents/notes.txt"
  cp "$local_ai/model/config.json" "$HOME/Documents/Budget.json"
fi

# The odd documents mode's home: PDF files that crash or exhaust the PDF library, an ordinary
# one and one that no reader can open.
if [ "$mode" = odd-documents ]; then
  /usr/bin/python3 "$tools/make-odd-pdfs" "$root/odd" cmap-loop array-bomb huge-image ordinary
  mkdir -p "$HOME/Downloads"
  mv "$root/odd/cmap-loop.pdf" "$HOME/Downloads/harbour-invoice.pdf"
  mv "$root/odd/array-bomb.pdf" "$HOME/Documents/tidal-statement.pdf"
  mv "$root/odd/huge-image.pdf" "$HOME/Documents/harbour-chart.pdf"
  mv "$root/odd/ordinary.pdf" "$HOME/Documents/lighthouse-ledger.pdf"
  printf '%%PDF-1.4 nothing a reader can open\n' >"$HOME/Documents/broken-ledger.pdf"
fi

# The heavy previews mode's home: pictures that cost a decoder far more than their size, one
# with a thumbnail-cache entry as large as itself, and a PDF whose page draws for seconds.
if [ "$mode" = heavy-previews ]; then
  mkdir -p "$HOME/Pictures"
  /usr/bin/python3 "$tools/make-odd-pictures" "$root/odd" declared-huge big
  mv "$root/odd/declared-huge.jpg" "$HOME/Pictures/quay-sketch.jpg"
  mv "$root/odd/big.png" "$HOME/Pictures/lighthouse-view.png"
  /usr/bin/python3 "$tools/make-odd-pictures" --cache-entry "$HOME/Pictures/lighthouse-view.png" \
    "$XDG_CACHE_HOME/thumbnails"
  /usr/bin/python3 "$tools/make-odd-pdfs" "$root/odd" huge-image
  mv "$root/odd/huge-image.pdf" "$HOME/Documents/mooring-chart.pdf"
  # The large picture's second row, whose text previews cheaply; the PDF's text ("a map of the
  # harbour") is kept out of the picture's request, so that only its large preview draws it.
  printf 'Notes on the lighthouse view\n' >"$HOME/Documents/lighthouse-view-notes.txt"
  # Photos of cameras and phones (flat orange, written in a moment): a 60 MP sequential JPEG, a
  # 60 MP progressive one and a 200 MP one.
  /usr/bin/python3 "$tools/make-odd-pictures" "$root/odd" photo progressive-photo
  mv "$root/odd/photo.jpg" "$HOME/Pictures/sunrise-over-cliffs.jpg"
  mv "$root/odd/progressive-photo.jpg" "$HOME/Pictures/ferry-crossing.jpg"
  /usr/bin/python3 "$tools/make-odd-pictures" "$root/odd" photo --photo-size 16320x12240
  mv "$root/odd/photo.jpg" "$HOME/Pictures/festival-crowd.jpg"
  # Twenty PDFs whose first page takes its reader seconds to draw, for large previews opened and
  # closed in a row.
  for n in $(seq -w 1 20); do cp "$HOME/Documents/mooring-chart.pdf" "$HOME/Documents/tide-table-$n.pdf"; done
  # A picture on storage that stopped answering, found by its name; no crawl reads it.
  hung_storage=${orvanta%/*}/mivora_hung_storage
  if [ -x "$hung_storage" ]; then
    mkdir -p "$HOME/Remote"
    "$hung_storage" "$HOME/Remote" harbour-photo.jpg >"$root/hung-storage.log" 2>&1 &
    pids+=($!)
    for ((_n = 100 * patience; _n > 0; _n--)); do
      grep -q mounted "$root/hung-storage.log" 2>/dev/null && break
      kill -0 "${pids[-1]}" 2>/dev/null || break  # no usable /dev/fuse: that step is skipped
      nap 0.05
    done
    grep -q mounted "$root/hung-storage.log" 2>/dev/null && hung_mounts+=("$HOME/Remote")
  fi
fi

# mount_share <mount point> <hung-storage's options>...: a FUSE folder at the mount point, made
# by the test program hung-storage; its process is $share_server. Skips the entry where no FUSE
# folder can be mounted.
mount_share() {
  local hung_storage=${orvanta%/*}/mivora_hung_storage point=$1 log
  shift
  [ -x "$hung_storage" ] || { echo "skipped: $hung_storage is not built"; exit 77; }
  log=$root/hung-storage-${#hung_mounts[@]}.log
  mkdir -p "$point"
  "$hung_storage" "$point" "$@" >"$log" 2>&1 &
  share_server=$!
  pids+=($share_server)
  for ((_n = 100 * patience; _n > 0; _n--)); do
    grep -q mounted "$log" 2>/dev/null && break
    kill -0 "$share_server" 2>/dev/null || break
    nap 0.05
  done
  grep -q mounted "$log" 2>/dev/null ||
    { echo "skipped: no FUSE folder can be mounted here ($(cat "$log"))"; exit 77; }
  hung_mounts+=("$point")
}

# The stopped share mode's home: a share mounted at ~/nas (a FUSE folder showing $root/shown)
# that stops answering as a whole while $share_flag exists, and a local file whose requests also
# list the share's. The flag lies outside the home, so no crawl or watch of the home touches it.
if [ "$mode" = stopped-share ]; then
  mkdir -p "$root/shown/Docs"
  printf 'The harbor contract for the new quay\n' >"$root/shown/Docs/harbor-contract.txt"
  printf 'Ledger of the quay\n' >"$root/shown/Docs/quay-ledger.txt"
  printf 'Notes on the harbor walk\n' >"$HOME/Documents/harbor-walk-notes.txt"
  share_flag=$root/share-stopped
  mount_share "$HOME/nas" --mirror "$root/shown" --while "$share_flag" --attributes .
fi

# The failing share mode's home: a share at ~/nas showing $root/shown's 30 notes, which fails
# every call with ENOTCONN while $share_flag exists.
if [ "$mode" = failing-share ]; then
  mkdir -p "$root/shown/Docs"
  for n in $(seq -w 1 30); do
    printf 'Quokka sighting %s on the island\n' "$n" >"$root/shown/Docs/quokkashare-$n.txt"
  done
  share_flag=$root/share-failing
  mount_share "$HOME/nas" --mirror "$root/shown" --while "$share_flag" --errs ENOTCONN .
fi

# The slow share mode's home: a share at ~/nas answering each call in 20 ms and one at ~/far
# answering each call in 50 ms, each with $slow_notes notes in one of its folders (far more than
# a search lists: checking each would take it seconds), the one at ~/far with two ledgers too,
# and a local note older than every share's, so that it is listed after them. The notes at ~/far
# are the newest, listed first.
slow_notes=${MIVORA_XVFB_SLOW_SHARE_NOTES:-100}
if [ "$mode" = slow-share ]; then
  mkdir -p "$root/shown/Docs" "$root/far/Ledgers" "$root/far/Docs"
  printf 'Tide table of the harbour\n' >"$HOME/Documents/tidefile-harbour.txt"
  touch -d '2024-01-01 12:00' "$HOME/Documents/tidefile-harbour.txt"
  for n in $(seq -w 1 "$slow_notes"); do
    printf 'Tide table %s of the bay\n' "$n" >"$root/shown/Docs/tidefile-$n.txt"
    printf 'Tide table %s of the sound\n' "$n" >"$root/far/Docs/tidefile-far-$n.txt"
  done
  touch -d '2024-06-01 12:00' "$root/shown/Docs"/tidefile-*.txt
  printf 'Ledger of the quay\n' >"$root/far/Ledgers/wharfbook-quay.txt"
  printf 'Ledger of the dock\n' >"$root/far/Ledgers/wharfbook-dock.txt"
  mount_share "$HOME/nas" --mirror "$root/shown" --while "$root/never" --slow 20
  mount_share "$HOME/far" --mirror "$root/far" --while "$root/never" --slow 50
  entry_budget=${MIVORA_XVFB_BUDGET:-$((300 * patience))}
  entry_deadline=$((SECONDS + entry_budget))
fi

# The lying pictures mode's home: SVG drawings and an icon that cost a decoder far more than
# their headers tell. The pictures and the FIFO the drawings name stay outside the home.
if [ "$mode" = lying-pictures ]; then
  mkdir -p "$HOME/Pictures"
  /usr/bin/python3 "$tools/make-lying-pictures" "$root/lying"
  mv "$root/lying/svg-linked.svg" "$HOME/Pictures/signal-flags.svg"
  mv "$root/lying/svg-embedded.svg" "$HOME/Pictures/harbour-crest.svg"
  mv "$root/lying/svg-dashed.svg" "$HOME/Pictures/chart-lines.svg"
  mv "$root/lying/svg-fifo.svg" "$HOME/Pictures/buoy-plan.svg"
  mv "$root/lying/ico-lying.ico" "$HOME/Pictures/anchor-badge.ico"
  # A two-frame animated WebP of 5150 x 3860, where img2webp (Debian's webp) is installed.
  lying_animation=
  if command -v img2webp >/dev/null; then
    /usr/bin/python3 "$tools/make-odd-pictures" "$root/lying" animated-webp --photo-size 5150x3860
    mv "$root/lying/animated-webp.webp" "$HOME/Pictures/tide-loop.webp"
    lying_animation=tide-loop.webp
  fi
  # Twelve previews, each drawn in the document reader.
  entry_budget=${MIVORA_XVFB_BUDGET:-$((180 * patience))}
  entry_deadline=$((SECONDS + entry_budget))
fi

# The browsed pictures mode's home: a folder of twenty copies of one large PNG of 16 bits a
# channel, pictures of each kind the launcher used to decode whole, an application whose Icon=
# names such a PNG, and two BMPs of 800 x 400, one of them cut (and a BMP that is only a header's
# start, whose failure tells when a BMP's preview is done).
if [ "$mode" = browsed-pictures ]; then
  mkdir -p "$HOME/Pictures/Browse" "$root/icons"
  /usr/bin/python3 "$tools/make-odd-pictures" "$root/odd" deep-photo deep-alpha-photo \
    interlaced-photo alpha-webp-photo --photo-size 4400x4400
  for n in $(seq -w 1 20); do cp "$root/odd/deep-photo.png" "$HOME/Pictures/Browse/harbour-deep-$n.png"; done
  cp "$root/odd/deep-photo.png" "$HOME/Pictures/mooring-deep.png"
  mv "$root/odd/deep-alpha-photo.png" "$HOME/Pictures/buoy-rgba.png"
  mv "$root/odd/interlaced-photo.png" "$HOME/Pictures/jetty-interlaced.png"
  mv "$root/odd/alpha-webp-photo.webp" "$HOME/Pictures/pier-clear.webp"
  mv "$root/odd/deep-photo.png" "$root/icons/tidewatch.png"
  mkdir -p "$XDG_DATA_HOME/applications"
  printf '[Desktop Entry]\nType=Application\nName=Tidewatch\nExec=true\nIcon=%s\n' \
    "$root/icons/tidewatch.png" >"$XDG_DATA_HOME/applications/org.example.Tidewatch.desktop"
  convert -size 800x400 'xc:#C0207F' "bmp3:$HOME/Pictures/tideline-sketch.bmp"
  convert -size 800x400 'xc:#E6A959' "bmp3:$HOME/Pictures/harbour-plan.bmp"
  truncate -s 2000 "$HOME/Pictures/harbour-plan.bmp"
  head -c 30 "$HOME/Pictures/tideline-sketch.bmp" >"$HOME/Pictures/ledger-scan.bmp"
  entry_budget=${MIVORA_XVFB_BUDGET:-$((180 * patience))}
  entry_deadline=$((SECONDS + entry_budget))
fi

# Variables for tests of the running program shorten two waits of the launcher: the clipboard
# mode's looks at the clipboard every 0.1 s instead of every 0.8 s, the local-AI mode's checks
# Local AI's health 0.5 s after its start instead of 5 s.
[ "$mode" != clipboard ] && [ "$mode" != large-copy ] && [ "$mode" != unruly-owners ] ||
  export MIVORA_CLIPBOARD_POLL_INTERVAL_MS=100
[ "$mode" != local-ai ] || export MIVORA_HEALTH_CHECK_DELAY_MS=500
"$orvanta" >"$root/orvanta.log" 2>&1 &
launcher=$!
pids+=($launcher)
wait_for_state IsViewable || fail "the panel did not appear at start-up"

if [ "$mode" = taken-hotkey ]; then
  for ((_n = 200 * patience; _n > 0; _n--)); do
    grep -q ' hot key: Failed to register the hot key Alt+Space: it is used by another program' \
      "$XDG_STATE_HOME/orvanta/failures.log" 2>/dev/null && break
    nap 0.05
  done
  grep -q ' hot key: Failed to register the hot key Alt+Space: it is used by another program' \
    "$XDG_STATE_HOME/orvanta/failures.log" || fail "no failure line naming the taken hot key"
  kill -0 "${pids[-1]}" || fail "the launcher stopped"
  echo "ok: the taken hot key was reported"
  exit 0
fi

if [ "$mode" = stopped-share ]; then
  # The launcher's main thread (its own task) is looked at every 20 ms until $root/watch-done
  # exists; each look that finds it waiting in the FUSE file system is written to
  # $root/main-waits (reading a task's kernel stack needs root: without it nothing is found).
  watch_main_thread() {
    local stack
    while [ ! -e "$root/watch-done" ] && [ -e "/proc/$launcher" ]; do
      stack=
      { IFS= read -r -d '' stack <"/proc/$launcher/task/$launcher/stack"; } 2>/dev/null || true
      [[ $stack != *fuse* ]] || printf '%s---\n' "$stack" >>"$root/main-waits"
      nap 0.02
    done
  }
  start_watching() {
    rm -f "$root/watch-done"
    watch_main_thread &
    watcher=$!
  }
  # Fails with what the main thread waited in, when it waited on the share.
  share_fail() {
    local waited=
    [ ! -s "$root/main-waits" ] ||
      waited="; the launcher's main thread waited on the share:
$(head -20 "$root/main-waits")"
    fail "$1$waited"
  }
  stop_watching() {
    : >"$root/watch-done"
    wait "$watcher" 2>/dev/null || true
    [ ! -s "$root/main-waits" ] ||
      fail "the launcher's main thread waited on the stopped share ($1):
$(head -20 "$root/main-waits")"
  }
  # Shows the preview pane of the selected row (a screenshot <name>.png), then hides it.
  preview_pane() {
    xdotool key ctrl+y
    desktop_wait 15 panel_widened || share_fail "Ctrl+Y did not show the preview pane"
    import -window "$panel" "$artifacts/$1.png"
    xdotool key ctrl+y
    desktop_wait 15 panel_narrowed || share_fail "Ctrl+Y did not hide the preview pane"
  }
  now_ms() { local now=${EPOCHREALTIME/./}; echo $((now / 1000)); }
  # Within $1 s (times the patience) of the keys typed, the request "tetris scores" is searched
  # and `orvanta --toggle` hides the panel; the times taken are said.
  still_answers() {
    local start took_request took_toggle
    start=$(now_ms)
    xdotool key ctrl+a BackSpace
    xdotool type --delay "$typing_delay" "tetris scores"
    desktop_wait "$1" search_ended || share_fail "the panel took no new request ($2)"
    wait_for_rows 250 0 || share_fail "the new request showed no rows ($2)"
    took_request=$(($(now_ms) - start))
    start=$(now_ms)
    timeout -k 2 "$((10 * patience))" "$orvanta" --toggle >>"$root/second.log" 2>&1 ||
      share_fail "orvanta --toggle did not answer ($2)"
    desktop_wait "$1" panel_is IsUnMapped || share_fail "orvanta --toggle did not hide the panel ($2)"
    took_toggle=$(($(now_ms) - start))
    echo "$2: the new request was searched in $took_request ms, --toggle hid the panel in $took_toggle ms"
  }
  db=
  share_indexed() {
    [ -n "$db" ] ||
      db=$(find "$XDG_DATA_HOME" "$XDG_STATE_HOME" -name mivora-index.sqlite 2>/dev/null | head -1)
    [ -n "$db" ] && "$probe" index query --db "$db" harbor contract 2>/dev/null |
      grep -qF "$HOME/nas/Docs/harbor-contract.txt"
  }
  wait_until $((60 * patience)) 0.2 share_indexed || share_fail "the share's file was not indexed"
  wait_for_panel_focus

  # The share stops while the launcher runs; its file's row was never drawn before. The kernel
  # answers what the share told of a file within the last second from its own cache: the
  # request is typed once that has run out.
  : >"$share_flag"
  nap 2
  start_watching
  panel=$shown_panel
  xdotool key ctrl+a BackSpace
  xdotool type --delay "$typing_delay" "harbor contract"
  keys_handled
  desktop_wait 15 search_ended || share_fail "the search listing the stopped share's file did not end"
  wait_for_rows 200 0.3 || share_fail "the stopped share's file was not listed"
  import -window "$panel" "$artifacts/stopped-share-running.png"
  # Its large preview shows the file by its name.
  xdotool key shift+space
  desktop_wait 15 window_shown harbor-contract.txt ||
    share_fail "the large preview did not open (windows shown: $(shown_windows))"
  import -window "$(window_named harbor-contract.txt)" "$artifacts/stopped-share-preview.png"
  xdotool key Escape
  desktop_wait 15 window_gone harbor-contract.txt || share_fail "Escape did not close the large preview"
  wait_for_panel_focus
  # Its preview pane is shown and hidden.
  preview_pane stopped-share-pane
  still_answers 10 "the share stopped while the launcher ran"
  # The share's ledger is sent to the Trash (Ctrl+Backspace): within 2–3 s the panel takes a
  # new request and --toggle while the trashing waits on the share (the judge's patience is
  # 5 s), its main thread never waiting there, and the ledger stays on the share.
  timeout -k 2 "$((10 * patience))" "$orvanta" --toggle >>"$root/second.log" 2>&1 ||
    share_fail "orvanta --toggle did not answer"
  wait_for_state IsViewable || share_fail "orvanta --toggle did not show the panel again"
  wait_for_panel_focus
  panel=$shown_panel
  xdotool key ctrl+a BackSpace
  xdotool type --delay "$typing_delay" "quay ledger"
  keys_handled
  desktop_wait 15 search_ended || share_fail "the request for the share's ledger did not end"
  wait_for_rows 200 0.3 || share_fail "the share's ledger was not listed"
  xdotool key ctrl+BackSpace
  still_answers 3 "the share's ledger sent to the Trash"
  [ -e "$root/shown/Docs/quay-ledger.txt" ] || share_fail "the ledger left the stopped share"
  stop_watching "the share stopped while the launcher ran"

  # The share answers again for the launcher to end (a thread of it that had asked the share
  # waits in the kernel until then), and stops again before the next start.
  rm -f "$share_flag"
  kill -TERM "$launcher"
  for ((_n = 200 * patience; _n > 0; _n--)); do kill -0 "$launcher" 2>/dev/null || break; nap 0.05; done
  kill -0 "$launcher" 2>/dev/null && fail "the launcher did not end once the share answered"
  wait "$launcher" 2>/dev/null || true
  : >"$share_flag"
  storage_lines() {
    local count
    count=$(grep -c "storage: the storage at $HOME/nas " \
      "$XDG_STATE_HOME/orvanta/failures.log" 2>/dev/null) || true
    echo "${count:-0}"
  }
  lines_before=$(storage_lines)
  "$orvanta" >"$root/orvanta.log" 2>&1 &
  launcher=$!
  pids+=($launcher)
  start_watching
  wait_for_state IsViewable || share_fail "the panel did not appear with the share stopped"
  wait_for_panel_focus
  # The new launcher judges the share waiting (its crawl, or the first search, finds it so), or
  # takes it as waiting from the record of the storages judged so.
  share_judged() {
    [ "$(storage_lines)" -gt "$lines_before" ] ||
      grep -qF "\"$HOME/nas\"" "$XDG_STATE_HOME/orvanta/waiting-storage.json" 2>/dev/null
  }
  panel=$shown_panel
  xdotool key ctrl+a BackSpace
  xdotool type --delay "$typing_delay" "harbor"
  desktop_wait 15 search_ended ||
    share_fail "the first request of a launcher started with the share stopped did not end"
  wait_until $((30 * patience)) 0.2 share_judged || share_fail "the stopped share was not judged waiting"
  # A local request whose list also holds the share's files.
  xdotool key ctrl+a BackSpace
  xdotool type --delay "$typing_delay" "harbor"
  desktop_wait 15 search_ended || share_fail "the local request listing the share's files did not end"
  wait_for_rows 250 0.3 || share_fail "the local request listed too few rows"
  import -window "$panel" "$artifacts/stopped-share-judged.png"
  xdotool key ctrl+a BackSpace
  xdotool type --delay "$typing_delay" "harbor contract"
  keys_handled
  desktop_wait 15 search_ended || share_fail "the request for the share's file did not end"
  xdotool key shift+space
  desktop_wait 15 window_shown harbor-contract.txt ||
    share_fail "the large preview did not open with the share judged waiting (windows shown: $(shown_windows))"
  xdotool key Escape
  desktop_wait 15 window_gone harbor-contract.txt || share_fail "Escape did not close the large preview"
  wait_for_panel_focus
  preview_pane stopped-share-judged-pane
  still_answers 10 "the share judged waiting before the request"
  stop_watching "the share judged waiting before the request"
  echo "ok: with a share stopped (while the launcher ran, and before it started), requests listing its files drew their rows, the panel took new requests and --toggle, its main thread never waited on the share; screenshots in $artifacts/stopped-share-*.png"
  exit 0
fi

# indexed_count <term> <pattern>: how many distinct paths matching the extended regular
# expression <pattern> the index lists for the request <term>.
indexed_db=
indexed_count() {
  [ -n "$indexed_db" ] ||
    indexed_db=$(find "$XDG_DATA_HOME" "$XDG_STATE_HOME" -name mivora-index.sqlite 2>/dev/null | head -1)
  [ -n "$indexed_db" ] || { echo 0; return 0; }
  { "$probe" index query --db "$indexed_db" --limit 1000 "$1" 2>/dev/null || true; } |
    { grep -oE "$2" || true; } | sort -u | wc -l
}
# judge_lines <text>: how many lines of the failure log begin "storage: <text>".
judge_lines() {
  local count
  count=$(grep -c "storage: $1" "$XDG_STATE_HOME/orvanta/failures.log" 2>/dev/null) || true
  echo "${count:-0}"
}

if [ "$mode" = failing-share ]; then
  notes_indexed() { [ "$(indexed_count quokkashare "$HOME/nas/Docs/quokkashare-[0-9]+[.]txt")" -ge 30 ]; }
  wait_until $((60 * patience)) 0.2 notes_indexed ||
    fail "$(indexed_count quokkashare "$HOME/nas/Docs/quokkashare-[0-9]+[.]txt") of the share's 30 notes were indexed"
  wait_for_panel_focus
  type_request quokkashare
  wait_for_rows 250 0.5 || fail "the share's notes were not listed"
  listed_px=$panel_px
  import -window "$panel" "$artifacts/failing-share-answering.png"
  share_failed_lines() { judge_lines "the storage at $HOME/nas failed ("; }
  share_said_failed() { [ "$(share_failed_lines)" -ge 1 ]; }
  # The share fails every call; the kernel answers what it told within the last second from
  # its cache, so the request is typed again once that has run out.
  : >"$share_flag"
  nap 2
  type_request quokkashare
  wait_for_rows "$listed_px" 0.5 ||
    fail "once the share failed its notes were no longer listed (the panel $panel_px px high, $listed_px before)"
  wait_until $((10 * patience)) 0.1 share_said_failed || fail "no line of the failure log said the share failed"
  import -window "$panel" "$artifacts/failing-share-failed.png"
  # Its server dies: every call on the share fails with ENOTCONN, the mount left behind.
  kill -KILL "$share_server"
  wait "$share_server" 2>/dev/null || true
  type_request quokkashare
  wait_for_rows "$listed_px" 0.5 ||
    fail "once the share's server died its notes were no longer listed (the panel $panel_px px high, $listed_px before)"
  import -window "$panel" "$artifacts/failing-share-gone.png"
  [ "$(share_failed_lines)" -eq 1 ] ||
    fail "the failure log said $(share_failed_lines) times that the share failed"
  kill -0 "$launcher" || fail "the launcher stopped"
  echo "ok: after the share failed, and after its server died, the running launcher listed its 30 notes by name (the panel $listed_px px high) and said once that it failed; screenshots in $artifacts/failing-share-*.png"
  exit 0
fi

if [ "$mode" = slow-share ]; then
  near_found() { indexed_count tidefile "$HOME/nas/Docs/tidefile-[0-9]+[.]txt"; }
  far_found() { indexed_count tidefile "$HOME/far/Docs/tidefile-far-[0-9]+[.]txt"; }
  tides_indexed() { [ "$(near_found)" -ge "$slow_notes" ] && [ "$(far_found)" -ge "$slow_notes" ]; }
  wait_until $((150 * patience)) 0.5 tides_indexed ||
    fail "$(near_found) and $(far_found) of the $slow_notes notes on each share (20 and 50 ms a call) were indexed"
  echo "the $slow_notes notes of each share (20 and 50 ms a call) were indexed ${SECONDS} s into the entry"
  ledgers_indexed() { [ "$(indexed_count wharfbook "$HOME/far/Ledgers/wharfbook-[a-z]+[.]txt")" -ge 2 ]; }
  wait_until $((60 * patience)) 0.5 ledgers_indexed || fail "the ledgers of the share answering in 50 ms were not indexed"
  [ "$(judge_lines "the storage at $HOME/nas did not answer")" -eq 0 ] &&
    [ "$(judge_lines "the storage at $HOME/far did not answer")" -eq 0 ] ||
    fail "the failure log said a slow share did not answer"
  left_out_lines() {
    local count
    count=$(grep -c "left out" "$XDG_STATE_HOME/orvanta/failures.log" 2>/dev/null) || true
    echo "${count:-0}"
  }
  wait_for_panel_focus
  # The panel's height when it answers "No Results".
  type_request qzxwvk
  nap 0.5
  panel_height
  empty_px=$panel_px
  # Every request listing the shares' notes and the local one lists them: the checks of the
  # shares' paths cost the search no more than its own bound, and no source is left out. The
  # launcher lists what its first crawl indexed once it takes the crawl's files in: the first
  # request is typed again until it fills the panel. The full list is 388 px high.
  tides_listed() { type_request tidefile; nap 0.5; panel_height; [ "$panel_px" -ge $((empty_px + 250)) ]; }
  wait_until $((60 * patience)) 1 tides_listed ||
    fail "\"tidefile\" did not fill the panel (the panel $panel_px px high, $empty_px with no results): $(grep 'left out' "$XDG_STATE_HOME/orvanta/failures.log" 2>/dev/null)"
  full_px=$panel_px
  import -window "$panel" "$artifacts/slow-share-tides.png"
  for request in "tidefile tide" wharfbook tidefile; do
    type_request "$request"
    nap 0.5
    panel_height
    [ "$panel_px" -gt $((empty_px + 50)) ] ||
      fail "\"$request\" listed nothing (the panel $panel_px px high, $empty_px with no results): $(grep 'left out' "$XDG_STATE_HOME/orvanta/failures.log" 2>/dev/null)"
  done
  [ "$panel_px" -ge "$full_px" ] || fail "a later \"tidefile\" listed fewer rows (the panel $panel_px px high, $full_px before)"
  [ "$(left_out_lines)" -eq 0 ] ||
    fail "a source was left out of a search: $(grep 'left out' "$XDG_STATE_HOME/orvanta/failures.log")"
  # A live evaluation over the finished index lists the shares' notes, and the local note with
  # them where it ranks among the rows the report holds (its first 8).
  printf '%s\n' '{"id": "tides", "q": "tidefile"}' '{"id": "harbour", "q": "tidefile harbour"}' \
    '{"id": "tides-again", "q": "tidefile"}' >"$root/queries.jsonl"
  "$orvanta" --live-eval "$root/queries.jsonl" "$root/report.json" >"$root/eval.log" 2>&1 ||
    fail "the live evaluation failed: $(cat "$root/eval.log")"
  /usr/bin/python3 - "$root/report.json" <<'PYTHON' >"$root/eval-rows" ||
import json, sys
rows = {row["id"]: [result["title"] for result in row["results"]]
        for row in json.load(open(sys.argv[1]))}
missing = []
for id, titles in rows.items():
    shared = sum(title.startswith("tidefile-") and title != "tidefile-harbour.txt" for title in titles)
    print(f"{id}: {len(titles)} rows, {shared} of the shares, "
          f"local note {'listed' if 'tidefile-harbour.txt' in titles else 'not listed'}")
    if shared == 0 or (id == "harbour" and "tidefile-harbour.txt" not in titles):
        missing.append(id)
sys.exit(1 if missing else 0)
PYTHON
    fail "the live evaluation missed notes: $(cat "$root/eval-rows")"
  cat "$root/eval-rows"
  grep -q 'left out' "$root/eval.log" && fail "the live evaluation left a source out: $(grep 'left out' "$root/eval.log")"
  # The launcher lists what its first crawl indexed once it takes the crawl's files in: the
  # request is typed again until it lists both ledgers (a row more than one).
  both_listed() { type_request wharfbook; nap 0.5; panel_height; [ "$panel_px" -gt $((empty_px + 50)) ]; }
  wait_until $((60 * patience)) 1 both_listed ||
    fail "the launcher did not list both ledgers (the panel $panel_px px high, $empty_px with none)"
  two_rows_px=$panel_px
  import -window "$panel" "$artifacts/slow-share-two-ledgers.png"
  # A ledger is deleted on the share's server; the next search lists it by its name until its
  # check answers, which takes the row away from the panel.
  rm "$root/far/Ledgers/wharfbook-quay.txt"
  nap 2
  type_request wharfbook
  row_left() { panel_height; [ "$panel_px" -gt 0 ] && [ "$panel_px" -lt "$two_rows_px" ]; }
  desktop_wait 15 row_left ||
    fail "the deleted ledger stayed listed (the panel $panel_px px high, $two_rows_px with both)"
  nap 0.5
  panel_height
  one_row_px=$panel_px
  [ "$one_row_px" -ne "$empty_px" ] || fail "the ledger left on the share was no longer listed either"
  type_request wharfbook
  nap 1
  panel_height
  [ "$panel_px" -eq "$one_row_px" ] ||
    fail "a later search listed the deleted ledger again (the panel $panel_px px high, $one_row_px with one)"
  import -window "$panel" "$artifacts/slow-share-one-ledger.png"
  [ "$(judge_lines "the storage at $HOME/nas did not answer")" -eq 0 ] &&
    [ "$(judge_lines "the storage at $HOME/far did not answer")" -eq 0 ] ||
    fail "the failure log said a slow share did not answer"
  kill -0 "$launcher" || fail "the launcher stopped"
  [ "$(left_out_lines)" -eq 0 ] ||
    fail "a source was left out of a search: $(grep 'left out' "$XDG_STATE_HOME/orvanta/failures.log")"
  echo "ok: the $slow_notes notes of each share (20 and 50 ms a call) were indexed without a line saying it did not answer, every request for them listed them with the local note in the launcher and in a live evaluation, no source left out, and the ledger deleted on the share answering in 50 ms left the panel once checked (the panel $two_rows_px px, then $one_row_px px high); screenshots in $artifacts/slow-share-*.png"
  exit 0
fi



if [ "$mode" = local-ai ]; then
  # The launcher checks Local AI's health 0.5 s after its start here, which starts a worker.
  for ((_n = 150 * patience; _n > 0; _n--)); do worker_runs && break; nap 0.1; done
  worker_runs || fail "the health check started no worker"
  type_until_results budget
  nap 2
  import -window "$(visible_panel)" "$artifacts/local-ai-ranked.png"
  worker_runs || fail "no worker ran for the rerank"
  grep -q '"predict"' "$XDG_DATA_HOME/Mivora/logs/viza-worker.log" 2>/dev/null &&
    fail "the worker log holds request text"
  # Matched in bash: `grep -q` leaves at the first matching line, and an echo still writing the
  # lines after it then fails the pipe under pipefail.
  health=$("$probe" viza health)
  [[ $health == *'"working"'* ]] || fail "the health is not working: $health"
  : >"$XDG_DATA_HOME/Mivora/models/viza/$model_id/model.safetensors"
  health=$("$probe" viza health)
  [[ $health == *"Its model files are damaged."* ]] ||
    fail "damaged model files were not told: $health"
  echo "ok: installed, re-ranked (worker running; screenshot $artifacts/local-ai-ranked.png), damage told"
  exit 0
fi

# $peak_kb: the launcher's peak resident memory so far (VmHWM, kB), read without a process.
read_peak() {
  local key value rest
  peak_kb=0
  while read -r key value rest; do
    [ "$key" = VmHWM: ] && { peak_kb=$value; return 0; }
  done <"/proc/$launcher/status"
}
# The clipboard history as the probe (built beside orvanta) reads it from the records store.
history_has() { "$probe" source clipboard clipboard | grep -F "\"title\": \"$1\"" >/dev/null; }
# wait_for_history <title> <seconds>: each look starts the probe, which reads the whole history.
wait_for_history() { wait_until $(($2 * patience)) 0.2 history_has "$1"; }

if [ "$mode" = long-paste ]; then
  command -v xclip >/dev/null || { echo "skipped: xclip is not installed"; exit 77; }
  growth_limit_kb=$((200 * 1024))
  within_memory() {
    read_peak
    [ "$peak_kb" -le $((baseline_kb + growth_limit_kb)) ] ||
      fail "$1 took the launcher's peak memory from $((baseline_kb / 1024)) MB to $((peak_kb / 1024)) MB"
  }
  # The panel's states, told by its height, each look checking the memory first: the
  # no-results view (the bar, the view and the footer: 208 px), the empty field's suggestions
  # (the two new files, 238 px) and the rows of "tetris" (282 px, measured at the start).
  panel_between() {
    within_memory "$1"
    panel_height
    [ "$panel_px" -ge "$2" ] && [ "$panel_px" -lt "$3" ]
  }
  # One word pasted at once: 8,000 hexadecimal characters, and 4,000 letters of two alphabets
  # with accents.
  RANDOM=73
  hex=
  for ((_n = 0; _n < 2000; _n++)); do
    printf -v four '%04x' $(((RANDOM << 1 | RANDOM & 1) & 0xffff))
    hex+=$four
  done
  letters=
  while [ "${#letters}" -lt 4000 ]; do
    letters+=съешьжеещёэтихмягкихфранцузскихбулокдавыпейчаюžluťoučkýkůňúpělďábelskéódy
  done
  letters=${letters:0:4000}
  wait_for_panel_focus
  type_until_results tetris
  panel=$shown_panel
  tetris_px=$panel_px
  read_peak
  baseline_kb=$peak_kb
  for name in hex letters; do
    text=${!name}
    what="a paste of ${#text} characters ($name)"
    printf '%s' "$text" | xclip -selection clipboard
    xdotool key ctrl+a ctrl+v
    desktop_wait 60 panel_between "$what" 100 230 ||
      fail "$what showed no \"No results\" within 60 s (panel height $panel_px)"
    import -window "$panel" "$artifacts/long-paste-$name.png" || fail "no screenshot $name"
    # The field clears and a short request typed then answers.
    xdotool key ctrl+a BackSpace
    desktop_wait 20 panel_between "$what" 230 "$tetris_px" ||
      fail "clearing the field after $what showed no suggestions (panel height $panel_px)"
    xdotool type --delay "$typing_delay" tetris
    desktop_wait 20 panel_between "$what" "$tetris_px" 10000 ||
      fail "\"tetris\" after $what showed no results (panel height $panel_px)"
    echo "$what: peak memory $((baseline_kb / 1024)) MB before, $((peak_kb / 1024)) MB after"
  done
  echo "ok: long pastes answered No results within 200 MB of the peak memory before them; screenshots in $artifacts/long-paste-*.png"
  exit 0
fi

# The preview's image box (its thumbnail, or the file's icon), as the signature of its pixels.
box_signature() {
  look "$1" import -window "$panel" -crop 268x150+696+16 +repage -format '%#' info:
}
same_box() { box_signature now; [ -n "$now" ] && [ "$now" = "$1" ]; }
# The box drawn and left as it is between two looks.
settled_box() {
  box_signature before
  nap 0.3
  same_box "$before"
}
other_box() { box_signature now; [ -n "$now" ] && [ "$now" != "$1" ]; }

if [ "$mode" = odd-documents ]; then
  failures=$XDG_STATE_HOME/orvanta/failures.log
  # named <file>: whether the failure log names the file, in a line of the document reader.
  named() { grep -qF " $HOME/$1: the reader " "$failures" 2>/dev/null; }
  times_named() { grep -cF " $HOME/$1: the reader " "$failures" || true; }
  # The launcher's process is there and not ended (an ended child stays a zombie until waited
  # for, and a signal still reaches it).
  launcher_runs() {
    local state=
    look state grep -m1 '^State:' "/proc/$launcher/status"
    [ -n "$state" ] && [[ $state != *zombie* ]] ||
      fail "the launcher stopped: $(tail -3 "$root/orvanta.log")"
  }
  wait_named() {
    local _n
    for ((_n = 600 * patience; _n > 0; _n--)); do
      launcher_runs
      named "$1" && return 0
      nap 0.1
    done
    fail "the failure log does not name $1 ($(cat "$failures" 2>/dev/null))"
  }
  # The crawl reads the documents as the launcher starts.
  wait_named Downloads/harbour-invoice.pdf
  wait_named Documents/tidal-statement.pdf
  wait_for_panel_focus
  preview_of "broken ledger"
  desktop_wait 30 settled_box || fail "the preview of a PDF no reader can open did not settle"
  icon=$now
  import -window "$panel" "$artifacts/odd-documents-broken.png"
  preview_of "lighthouse ledger"
  desktop_wait 30 other_box "$icon" || fail "the ordinary PDF's preview shows no page"
  import -window "$panel" "$artifacts/odd-documents-ordinary.png"
  for request in "harbour invoice" "tidal statement" "harbour chart"; do
    preview_of "$request"
    # The chart's page is drawn until the drawing's processor time runs out.
    [ "$request" != "harbour chart" ] || wait_named Documents/harbour-chart.pdf
    desktop_wait 30 same_box "$icon" || fail "the preview of \"$request\" does not show the file's icon"
    import -window "$panel" "$artifacts/odd-documents-${request// /-}.png"
    launcher_runs
  done
  for file in Downloads/harbour-invoice.pdf Documents/tidal-statement.pdf Documents/harbour-chart.pdf; do
    [ "$(times_named "$file")" = 1 ] || fail "the failure log names $file $(times_named "$file") times"
  done
  echo "ok: the launcher kept running with documents that crash or exhaust their reader, named each once, and showed their icon; screenshots in $artifacts/odd-documents-*.png"
  exit 0
fi

if [ "$mode" = browsed-pictures ]; then
  failures=$XDG_STATE_HOME/orvanta/failures.log
  # colour_at <window> <x+y> <red> <green> <blue>: whether the pixel there is that colour,
  # within a few steps of each channel.
  colour_at() {
    local colour red green blue
    look colour import -window "$1" -crop "1x1+$2" -depth 8 -format '%[hex:p{0,0}]' info:
    [ ${#colour} -ge 6 ] || return 1
    red=$((16#${colour:0:2})) green=$((16#${colour:2:2})) blue=$((16#${colour:4:2}))
    ((red - $3 < 20 && $3 - red < 20 && green - $4 < 20 && $4 - green < 20 &&
      blue - $5 < 20 && $5 - blue < 20))
  }
  # The photos' orange (#E6A959) in the middle of the pane's picture box, left of its centre.
  pane_shows_photo() { colour_at "$panel" 800+91 0xE6 0xA9 0x59; }
  # The large preview <name> shows the photos' orange in its middle.
  large_shows_photo() {
    local window WINDOW X Y WIDTH HEIGHT SCREEN
    look window window_named "$1"
    [ -n "$window" ] || return 1
    xdotool getwindowgeometry --shell "$window" >"$root/geometry" 2>/dev/null || return 1
    . "$root/geometry"
    colour_at "$window" "$((WIDTH / 2 - 40))+$((HEIGHT / 2))" 0xE6 0xA9 0x59
  }
  # Whether the picture of <window>, cropped to <geometry>, holds any pixel of the other BMP's
  # magenta (#C0207F).
  shows_magenta() { shows_colour "$1" "$2" '#C0207F'; }
  # shows_colour <window> <geometry> <colour>: whether that part of the window holds any pixel
  # of the colour.
  shows_colour() {
    local found
    import -window "$1" -crop "$2" +repage "$root/crop.png" 2>/dev/null || return 1
    look found convert "$root/crop.png" -fuzz 8% -fill black +opaque "$3" -fill white \
      -opaque "$3" -format '%[fx:maxima]' info:
    [ -n "$found" ] && [ "$found" != 0 ]
  }
  reset_peak() { echo 5 >"/proc/$launcher/clear_refs"; read_peak; peak_before_kb=$peak_kb; }
  # Fails when the peak grew by more than <MB> since reset_peak, naming <what>.
  peak_within() {
    read_peak
    echo "$2: peak memory $((peak_before_kb / 1024)) MB before, $((peak_kb / 1024)) MB after"
    [ "$peak_kb" -le $((peak_before_kb + $1 * 1024)) ] ||
      fail "$2 took the launcher's peak memory $(((peak_kb - peak_before_kb) / 1024)) MB up"
  }
  # Opens the large preview of the selected row <name> (Shift+Space).
  open_large() {
    xdotool key shift+space
    desktop_wait 30 window_shown "$1" || fail "the large preview of $1 did not open"
  }
  close_large() {
    xdotool key Escape
    desktop_wait 30 window_gone "$1" || fail "Escape did not close the large preview of $1"
    panel=$shown_panel
    wait_for_panel_focus
  }
  milliseconds() { local now=${EPOCHREALTIME/./}; echo $((now / 1000)); }
  wait_for_panel_focus

  # Twenty copies of a 4400 x 4400 PNG of 16 bits a channel, moved over with Down every 120 ms.
  preview_of "harbour deep"
  desktop_wait 60 pane_shows_photo || fail "the pane did not show the first copy's picture"
  reset_peak
  for _n in $(seq 19); do
    xdotool key Down
    nap 0.12
  done
  last_key=$(milliseconds)
  desktop_wait 60 pane_shows_photo || fail "the pane did not show the last row's picture"
  shown_after=$(($(milliseconds) - last_key))
  import -window "$panel" "$artifacts/browsed-pictures-last-row.png"
  peak_within 150 "moving over twenty copies of a 16-bit PNG"
  # One thumbnail alone, the row above selected once the pane is quiet: what the machine takes
  # for one now (a busy machine takes several times as long), for the bound of the last one,
  # which also waits for document readers started again in place of those the moves ended.
  pane_shows_icon() { ! pane_shows_photo; }
  xdotool key Up
  one_key=$(milliseconds)
  desktop_wait 30 pane_shows_icon || fail "the pane kept the thumbnail of the row left"
  desktop_wait 60 pane_shows_photo || fail "the pane did not show the row above's picture"
  one_after=$(($(milliseconds) - one_key))
  echo "the last row's thumbnail came $shown_after ms after the last key; one alone $one_after ms after its key"
  [ "$shown_after" -le 3000 ] || [ "$shown_after" -le $((one_after * 2 + 1000)) ] ||
    fail "the last row's thumbnail came $shown_after ms after the last key (one alone $one_after ms)"

  # Each picture of a kind decoded whole before, in the pane and in the large preview.
  for picture in mooring-deep.png buoy-rgba.png jetty-interlaced.png pier-clear.webp; do
    request=${picture%.*}
    reset_peak
    preview_of "${request//-/ }"
    desktop_wait 60 pane_shows_photo || fail "the pane did not show the picture of $picture"
    desktop_wait 30 settled_box || fail "the pane of $picture did not settle"
    import -window "$panel" "$artifacts/browsed-pictures-$request.png"
    peak_within 60 "the pane of $picture"
    reset_peak
    open_large "$picture"
    desktop_wait 60 large_shows_photo "$picture" || fail "the large preview of $picture showed no picture"
    import -window "$(window_named "$picture")" "$artifacts/browsed-pictures-$request-large.png" || true
    close_large "$picture"
    peak_within 60 "the large preview of $picture"
  done

  # The application whose Icon= names a 4400 x 4400 PNG of 16 bits a channel: its row's icon.
  if panel_widened; then
    xdotool key ctrl+y
    desktop_wait 30 panel_narrowed || fail "Ctrl+Y did not hide the preview pane"
  fi
  reset_peak
  type_request "tidewatch"
  row_icon_shown() { shows_colour "$panel" 90x90+0+80 '#E6A959'; }
  desktop_wait 60 row_icon_shown || fail "the row of Tidewatch did not show its icon's picture"
  import -window "$panel" "$artifacts/browsed-pictures-application.png"
  peak_within 60 "the row of an application whose icon is a 16-bit PNG"

  # A BMP cut to 2,000 bytes, previewed after another BMP: none of the other's pixels.
  box=268x150+696+16
  preview_of "tideline sketch"
  magenta_in_pane() { shows_magenta "$panel" "$box"; }
  desktop_wait 60 magenta_in_pane || fail "the pane did not show the whole BMP"
  open_large tideline-sketch.bmp
  magenta_in_large() { shows_magenta "$(window_named "$1")" "$2"; }
  whole_large() {
    local window WINDOW X Y WIDTH HEIGHT SCREEN
    look window window_named tideline-sketch.bmp
    [ -n "$window" ] || return 1
    xdotool getwindowgeometry --shell "$window" >"$root/geometry" 2>/dev/null || return 1
    . "$root/geometry"
    colour_at "$window" "$((WIDTH / 2))+$((HEIGHT / 2))" 0xC0 0x20 0x7F
  }
  desktop_wait 60 whole_large || fail "the large preview of the whole BMP showed no picture"
  close_large tideline-sketch.bmp
  # A BMP whose reading fails shows the icon of BMPs, which the failure log says.
  preview_of "ledger scan"
  ledger_named() { grep -qF "$HOME/Pictures/ledger-scan.bmp" "$failures" 2>/dev/null; }
  desktop_wait 60 ledger_named || fail "the failure log did not name the BMP that is only a header's start"
  desktop_wait 30 settled_box || fail "the pane of the failed BMP did not settle"
  box_signature icon
  preview_of "harbour plan"
  # The cut BMP's drawing is done once the box settled on something other than the icon.
  cut_drawn() {
    ! magenta_in_pane || fail "the pane of the cut BMP showed the other BMP's pixels"
    settled_box && ! same_box "$icon"
  }
  desktop_wait 60 cut_drawn || fail "the pane of the cut BMP showed no drawing"
  import -window "$panel" "$artifacts/browsed-pictures-cut-bmp.png"
  ! magenta_in_pane || fail "the pane of the cut BMP showed the other BMP's pixels"
  open_large harbour-plan.bmp
  # The large preview shows the cut picture once its window settled.
  large_settled() {
    local before now
    look before import -window "$(window_named harbour-plan.bmp)" -format '%#' info:
    nap 0.5
    look now import -window "$(window_named harbour-plan.bmp)" -format '%#' info:
    [ -n "$now" ] && [ "$now" = "$before" ]
  }
  desktop_wait 30 large_settled || fail "the large preview of the cut BMP did not settle"
  cut_window=$(window_named harbour-plan.bmp)
  import -window "$cut_window" "$artifacts/browsed-pictures-cut-bmp-large.png" || true
  ! shows_magenta "$cut_window" 100%x100%+0+0 ||
    fail "the large preview of the cut BMP showed the other BMP's pixels"
  close_large harbour-plan.bmp
  echo "ok: moving over twenty 16-bit PNGs, ordinary pictures of each kind and a cut BMP stay bounded and show their own pixels; screenshots in $artifacts/browsed-pictures-*.png"
  exit 0
fi

if [ "$mode" = lying-pictures ]; then
  failures=$XDG_STATE_HOME/orvanta/failures.log
  named() { grep -qF "$HOME/Pictures/$1" "$failures" 2>/dev/null; }
  # The picture shown in the pane: the middle of the picture box, left of its centre, is the
  # orange every one of these pictures starts with.
  orange_at() {
    local colour red green blue
    look colour import -window "$1" -crop "1x1+$2" -depth 8 -format '%[hex:p{0,0}]' info:
    [ ${#colour} -ge 6 ] || return 1
    red=$((16#${colour:0:2})) green=$((16#${colour:2:2})) blue=$((16#${colour:4:2}))
    ((red > 0xC8 && red < 0xF4 && green > 0x8B && green < 0xB7 && blue > 0x3B && blue < 0x67))
  }
  pane_done() { orange_at "$panel" 800+91 || named "$1"; }
  # The large preview shows the picture in the middle of its window (a drawing of 200 x 200 as
  # it is, larger ones fitted).
  large_done() {
    local window WINDOW X Y WIDTH HEIGHT SCREEN
    look window window_named "$1"
    [ -n "$window" ] || return 1
    named "$1" && return 0
    xdotool getwindowgeometry --shell "$window" >"$root/geometry" 2>/dev/null || return 1
    . "$root/geometry"
    orange_at "$window" "$((WIDTH / 2 - 40))+$((HEIGHT / 2))"
  }
  status_of() {
    local key value rest
    while read -r key value rest; do
      case $key in
        VmHWM:) peak_kb=$value ;;
        Threads:) threads=$value ;;
      esac
    done <"/proc/$launcher/status"
  }
  # Whether a process waits to read the FIFO the drawing names (a writer opening it without
  # waiting finds a reader only then; the reader then reads its end and goes on).
  fifo_has_reader() {
    /usr/bin/python3 -c 'import os, sys
try:
    os.close(os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK))
except OSError:
    sys.exit(1)' "$root/lying/never-written"
  }
  wait_for_panel_focus
  # Each picture's pane and large preview, the peak memory reset before them.
  worst=0
  for picture in signal-flags.svg harbour-crest.svg chart-lines.svg anchor-badge.ico $lying_animation buoy-plan.svg; do
    request=${picture%.*}
    [ "$picture" != buoy-plan.svg ] || { status_of; threads_before=$threads; }
    echo 5 >"/proc/$launcher/clear_refs"
    status_of
    before_kb=$peak_kb
    preview_of "${request//-/ }"
    desktop_wait 60 pane_done "$picture" || fail "the pane of $picture showed neither its picture nor its icon"
    desktop_wait 30 settled_box || fail "the pane of $picture did not settle"
    import -window "$panel" "$artifacts/lying-pictures-$request.png"
    xdotool key shift+space
    desktop_wait 30 window_shown "$picture" || fail "the large preview of $picture did not open"
    desktop_wait 60 large_done "$picture" || fail "the large preview of $picture showed no picture"
    import -window "$(window_named "$picture")" "$artifacts/lying-pictures-$request-large.png" || true
    xdotool key Escape
    desktop_wait 30 window_gone "$picture" || fail "Escape did not close the large preview of $picture"
    status_of
    echo "$picture: peak memory $((before_kb / 1024)) MB before, $((peak_kb / 1024)) MB after its previews"
    (((peak_kb - before_kb) <= worst)) || worst=$((peak_kb - before_kb))
    # An animated WebP costs what its first frame shown costs.
    [ "$picture" != "$lying_animation" ] || [ $((peak_kb - before_kb)) -le $((60 * 1024)) ] ||
      fail "the animated WebP took the launcher's peak memory $(((peak_kb - before_kb) / 1024)) MB up"
    [ "$picture" != "$lying_animation" ] || ! named "$picture" ||
      fail "the animated WebP showed its icon: $(grep -F "$picture" "$failures")"
    kill -0 "$launcher" || fail "the launcher stopped"
  done
  [ "$worst" -le $((100 * 1024)) ] || fail "a picture took the launcher's peak memory $((worst / 1024)) MB up"
  # The FIFO's previews leave no reader waiting on it, and the threads come back.
  threads_back() { status_of; [ "$threads" -le "$threads_before" ]; }
  desktop_wait 60 threads_back ||
    fail "the launcher kept $threads threads after the FIFO's previews ($threads_before before)"
  ! fifo_has_reader || fail "a process waited to read the FIFO the drawing names"
  echo "threads: $threads_before before the FIFO's previews, $threads after"
  echo "ok: pictures whose headers lie cost the launcher at most $((worst / 1024)) MB each and the FIFO held no thread; screenshots in $artifacts/lying-pictures-*.png"
  exit 0
fi

if [ "$mode" = heavy-previews ]; then
  failures=$XDG_STATE_HOME/orvanta/failures.log
  # $main_ticks: the processor time the launcher's main thread used so far, in clock ticks.
  main_ticks() {
    local line fields
    read -r line <"/proc/$launcher/task/$launcher/stat"
    read -ra fields <<<"${line##*) }"
    main_ticks=$((fields[11] + fields[12]))
  }
  ticks_per_second=$(getconf CLK_TCK)
  # A large preview asks for the keyboard's focus as it opens, and the panel asks for it back as
  # the preview closes; the window manager hands it over a moment after the window is mapped or
  # unmapped. A key sent before goes to the window that still has it: an Escape meant for the
  # preview hides the panel, a Down meant for the panel is lost. Each key waits for its window.
  preview_has_focus() {
    local window focus
    look window window_named "$1"
    look focus xdotool getwindowfocus
    [ -n "$window" ] && [ "$focus" = "$window" ]
  }
  # Closes the large preview <name pattern> with Escape once it holds the focus, and waits until
  # it has gone and the panel holds the focus again.
  close_preview() {
    desktop_wait 30 preview_has_focus "$1" || fail "the large preview $2 did not get the focus"
    xdotool key Escape
    desktop_wait 30 window_gone "$1" || fail "Escape did not close the large preview $2"
    panel=$shown_panel
    desktop_wait 30 panel_has_focus || fail "the panel did not get the focus back from the large preview $2"
  }
  wait_for_panel_focus
  # The JPEG declaring 28000 x 28000 pixels, with the pane on: its icon, in bounded memory.
  read_peak
  baseline_kb=$peak_kb
  preview_of "quay sketch"
  # The pane shows the file's icon while the picture is read, and keeps it once the JPEG was
  # left out, which the failure log says: the box is looked at, and the memory read, after that.
  jpeg_left_out() {
    grep -qF "$HOME/Pictures/quay-sketch.jpg: it declares 28000 x 28000 pixels" "$failures" 2>/dev/null
  }
  desktop_wait 30 jpeg_left_out ||
    fail "the failure log does not say why the JPEG was left out ($(cat "$failures" 2>/dev/null))"
  desktop_wait 30 settled_box || fail "the preview of the declared-huge JPEG did not settle"
  import -window "$panel" "$artifacts/heavy-previews-declared-huge.png"
  read_peak
  echo "peak memory: $((baseline_kb / 1024)) MB before, $((peak_kb / 1024)) MB after the declared-huge JPEG"
  [ "$peak_kb" -le $((baseline_kb + 300 * 1024)) ] ||
    fail "the declared-huge JPEG took the launcher from $((baseline_kb / 1024)) MB to $((peak_kb / 1024)) MB"
  # Photos of cameras and phones show their picture in the pane (the middle of its picture box
  # is the photo's orange): a sequential JPEG decoded straight to the size shown, a progressive
  # one decoded by the document reader; the launcher's peak grows by less than 150 MB.
  # Two points of the picture box away from its middle, where a file's icon would stand.
  photo_shown() {
    local at colour red green blue
    photo_colours=
    for at in 770+40 890+140; do
      look colour import -window "$panel" -crop "1x1+$at" -depth 8 -format '%[hex:p{0,0}]' info:
      photo_colours+=" $colour"
      [ ${#colour} -ge 6 ] || return 1
      red=$((16#${colour:0:2})) green=$((16#${colour:2:2})) blue=$((16#${colour:4:2}))
      ((red > 0xD8 && red < 0xF4 && green > 0x9B && green < 0xB7 && blue > 0x4B && blue < 0x67)) ||
        return 1
    done
  }
  read_peak
  photos_before_kb=$peak_kb
  for photo in "sunrise over cliffs" "ferry crossing" "festival crowd"; do
    preview_of "$photo"
    # The progressive photo is decoded by a document reader started for it: about 1.5 s of
    # processor time, which beside a full parallel run took longer than 30 s to come.
    desktop_wait 60 photo_shown ||
      fail "the pane did not show the picture of the photo \"$photo\" (its colours:$photo_colours)"
    import -window "$panel" "$artifacts/heavy-previews-${photo// /-}.png"
  done
  read_peak
  echo "peak memory: $((photos_before_kb / 1024)) MB before, $((peak_kb / 1024)) MB after the photos"
  [ "$peak_kb" -le $((photos_before_kb + 150 * 1024)) ] ||
    fail "the photos took the launcher's peak from $((photos_before_kb / 1024)) MB to $((peak_kb / 1024)) MB"
  # The 5700 x 5700 picture whose cache entry is as large: drawn away from the main thread.
  main_ticks
  ticks_before=$main_ticks
  preview_of "lighthouse view"
  desktop_wait 30 settled_box || fail "the preview of the large picture did not settle"
  # Selected again, as each refresh of the pane decoded the cache entry anew.
  xdotool key Down Up
  nap 1
  desktop_wait 30 settled_box || fail "the preview of the large picture did not settle again"
  import -window "$panel" "$artifacts/heavy-previews-large-picture.png"
  main_ticks
  echo "main thread: $(((main_ticks - ticks_before) * 1000 / ticks_per_second)) ms of processor time for the large picture's previews"
  [ $((main_ticks - ticks_before)) -le "$ticks_per_second" ] ||
    fail "the large picture's previews took the main thread $(((main_ticks - ticks_before) * 1000 / ticks_per_second)) ms of processor time"
  # The large preview of the large picture: opened, drawn and closed by Escape.
  main_ticks
  ticks_before=$main_ticks
  xdotool key shift+space
  desktop_wait 30 window_shown lighthouse-view.png || fail "the large preview did not open"
  # The picture, once drawn, covers the window's upper left part, where the name and icon shown
  # meanwhile leave the background.
  picture_drawn() {
    local window corner inside
    look window window_named lighthouse-view.png
    look corner import -window "$window" -crop 1x1+4+4 -format '%[hex:p{0,0}]' info:
    look inside import -window "$window" -crop 1x1+200+100 -format '%[hex:p{0,0}]' info:
    [ -n "$inside" ] && [ "$inside" != "$corner" ]
  }
  desktop_wait 30 picture_drawn || fail "the large preview did not show the picture"
  import -window "$(window_named lighthouse-view.png)" "$artifacts/heavy-previews-large-picture-window.png"
  close_preview lighthouse-view.png "of the large picture"
  main_ticks
  echo "main thread: $(((main_ticks - ticks_before) * 1000 / ticks_per_second)) ms of processor time for the large picture's large preview"
  # $drawing: how many of the launcher's document readers gain processor time over 0.3 s.
  readers_drawing() {
    local pid line fields
    local -A before=()
    for pid in $(pgrep -P "$launcher" -x orvanta-documen); do
      { read -r line <"/proc/$pid/stat"; } 2>/dev/null || continue
      read -ra fields <<<"${line##*) }"
      before[$pid]=$((fields[11] + fields[12]))
    done
    nap 0.3
    drawing=0
    for pid in "${!before[@]}"; do
      { read -r line <"/proc/$pid/stat"; } 2>/dev/null || continue
      read -ra fields <<<"${line##*) }"
      [ $((fields[11] + fields[12])) -le "${before[$pid]}" ] || drawing=$((drawing + 1))
    done
  }
  resident_kb() {
    local key value rest
    while read -r key value rest; do
      [ "$key" = VmRSS: ] && { resident=$value; return 0; }
    done <"/proc/$launcher/status"
  }
  # The large preview of the PDF whose page draws for seconds, with the pane off, so that only
  # the large preview draws it: the window opens and Escape closes it before the drawing ends,
  # and ends the drawing.
  # Its name is shared with no file the steps above list, so no earlier preview drew its page;
  # it is the one result, so the panel grows by a single row. The pane, shown for a moment to
  # tell that the request's keys were handled, stops its drawing as it hides again.
  xdotool key ctrl+y
  type_listing_request "mooring chart"
  wait_for_rows 200 0.5 || fail "typing showed no result (panel height $(height_of_panel))"
  xdotool key shift+space
  desktop_wait 30 window_shown mooring-chart.pdf || fail "the large preview did not open"
  import -window "$(window_named mooring-chart.pdf)" "$artifacts/heavy-previews-large-preview.png" || true
  close_preview mooring-chart.pdf "of the PDF"
  ! grep -qF "$HOME/Documents/mooring-chart.pdf" "$failures" 2>/dev/null ||
    fail "the large preview held the panel until the PDF's page was drawn ($(grep -F mooring-chart "$failures"))"
  # Closing the preview ended the reader's drawing: no reader draws on, and the page is not
  # held against the PDF.
  no_reader_draws() { readers_drawing; [ "$drawing" -eq 0 ]; }
  desktop_wait 10 no_reader_draws || fail "the closed large preview's page was still being drawn"
  ! grep -qF "$HOME/Documents/mooring-chart.pdf" "$failures" 2>/dev/null ||
    fail "the PDF was held as failed for a drawing its preview's closing ended ($(grep -F mooring-chart "$failures"))"
  # Twenty large previews of slow PDFs opened and closed in a row (the pane still off): each
  # closed preview's drawing is ended, so at most one reader draws (counted with every fifth
  # open), none once the last is closed, and the launcher's memory comes back to within 30 MB
  # of where it was.
  type_listing_request "tide table"
  wait_for_rows 250 0.5 || fail "typing showed no tide tables (panel height $(height_of_panel))"
  resident_kb
  resident_before=$resident
  most_drawing=0
  tide_table='tide-table-[0-9]*\.pdf'
  for ((n = 1; n <= 20; n++)); do
    xdotool key shift+space
    desktop_wait 30 window_shown "$tide_table" || fail "large preview $n of a tide table did not open"
    if ((n % 5 == 0)); then
      readers_drawing
      [ "$drawing" -le "$most_drawing" ] || most_drawing=$drawing
    fi
    close_preview "$tide_table" "$n of a tide table"
    # The closed preview's reader is killed as it closes, and spends a moment more ending (it
    # lets go of the page's memory): before an open whose drawing is counted, and after the
    # last, it is awaited, so that a drawing counted is a live one.
    if (((n + 1) % 5 == 0 || n == 20)); then
      desktop_wait 10 no_reader_draws ||
        fail "the drawing of closed large preview $n of a tide table went on"
    fi
    xdotool key Down
  done
  echo "large previews: at most $most_drawing readers drew at once, none once the last closed"
  [ "$most_drawing" -le 1 ] ||
    fail "closed large previews went on drawing ($most_drawing readers at once)"
  memory_back() { resident_kb; [ "$resident" -le $((resident_before + 30 * 1024)) ]; }
  desktop_wait 30 memory_back ||
    fail "the launcher's memory stayed at $((resident / 1024)) MB after the large previews ($((resident_before / 1024)) MB before)"
  echo "resident memory: $((resident_before / 1024)) MB before, $((resident / 1024)) MB after the large previews"
  kill -0 "$launcher" || fail "the launcher stopped"
  echo "ok: the declared-huge JPEG showed its icon in bounded memory, photos of 60 and 200 MP showed their picture, the large picture cost the main thread no decoding, the large preview answered Escape while the PDF's page was drawn, closed large previews stopped drawing; screenshots in $artifacts/heavy-previews-*.png"
  if [ ${#hung_mounts[@]} -eq 0 ]; then
    echo "skipped: no FUSE folder can be mounted here ($(cat "$root/hung-storage.log" 2>/dev/null))"
    exit 0
  fi
  # The large preview of the picture whose storage does not answer, then SIGTERM while it is
  # being prepared: the launcher ends (no thread of it waits on the storage in the kernel,
  # which would keep it, and its single-instance socket, from ever ending), and a launcher
  # started after it shows its panel.
  type_listing_request "harbour photo"
  wait_for_rows 200 0.5 || fail "typing showed no result for the picture on hung storage"
  xdotool key shift+space
  desktop_wait 30 window_shown harbour-photo.jpg || fail "the large preview did not open"
  kill -TERM "$launcher"
  # Ended: gone, or a zombie of one thread waiting to be reaped (a thread stuck in the kernel
  # would keep a second one).
  launcher_ended() {
    local state= threads=
    [ -r "/proc/$launcher/status" ] || return 0
    state=$(awk '/^State:/ {print $2}' "/proc/$launcher/status" 2>/dev/null)
    threads=$(awk '/^Threads:/ {print $2}' "/proc/$launcher/status" 2>/dev/null)
    [ -z "$state" ] || { [ "$state" = Z ] && [ "$threads" = 1 ]; }
  }
  for ((_n = 100 * patience; _n > 0; _n--)); do
    launcher_ended && break
    nap 0.1
  done
  launcher_ended || fail "the launcher did not end within 10 s of SIGTERM ($(grep -E '^(State|Threads)' "/proc/$launcher/status" | tr '\n' ' '))"
  wait "$launcher" 2>/dev/null || true
  "$orvanta" >>"$root/second.log" 2>&1 &
  pids+=($!)
  wait_for_state IsViewable || fail "a launcher started after the one told to end did not show its panel"
  echo "ok: told to end while the large preview of a picture on hung storage was prepared, the launcher ended, and the next one showed its panel"
  exit 0
fi

if [ "$mode" = clipboard ]; then
  command -v xclip >/dev/null || { echo "skipped: xclip is not installed"; exit 77; }
  offer=$(dirname "$orvanta")/mivora_clipboard_offer
  printf 'Quarterly numbers copied with xclip' | xclip -selection clipboard
  wait_for_history 'Quarterly numbers copied with xclip' 5 ||
    fail "a copy made with xclip did not reach the clipboard history within 5 s"

  "$offer" 'hunter2 from the password manager' x-kde-passwordManagerHint >"$root/offer.log" 2>&1 &
  pids+=($!)
  for ((_n = 200; _n > 0; _n--)); do grep -q offered "$root/offer.log" && break; nap 0.05; done
  nap 0.5  # five looks of the launcher
  printf 'Copied after the secret' | xclip -selection clipboard
  wait_for_history 'Copied after the secret' 5 || fail "the copy after the secret was not kept"
  ! history_has 'hunter2 from the password manager' ||
    fail "a copy marked by a password manager was kept"

  # Tokens of well-known shapes, copied with xclip one after the other, each once the launcher
  # has read the one before (xclip tells of each request it serves), are refused; look-alikes
  # of them are kept. A newer copy stops the intake of the one before when it comes first, so
  # each look-alike is awaited in the history before the next copy.
  copy_read() {
    local log=$root/xclip-$((copies += 1)).log
    printf '%s' "$1" | xclip -selection clipboard -verbose >"$log" 2>&1 &
    pids+=($!)
    for ((_n = 100 * patience; _n > 0; _n--)); do
      grep -q 'selection request number 2' "$log" 2>/dev/null && return 0
      nap 0.05
    done
    fail "the launcher did not read the copy \"$1\""
  }
  copies=0
  jwt=eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0
  jwt+=.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c
  tokens=(glpat-Xy7zQ2wLm9Kp4RtV8sNb xoxb-2048173645-5120938471620-Qm4rT8vWx2Yz6Ab0Cd3Ef5Gh
    sk-proj-Qm4rT8vWx2Yz6Ab0Cd3Ef5GhJk7Lm9Np1Rs_Tu-Vw "$jwt"
    https://hooks.slack.com/services/T0A1B2C3D/B4E5F6G7H/abcdEFGHijklMNOPqrstUVWX
    ghp_0123456789abcdefghijklmnopqrstuvwxyzAB
    github_pat_11ABCDEFG0123456789_abcdefghijklmnopqrstuvwxyz AKIAIOSFODNN7EXAMPLE
    'https://shop.example.org/cart;jsessionid=5C4D3E2F1A0B')
  lookalikes=(3f2c1a9b8e7d6c5b4a3928170f6e5d4c3b2a1908 123e4567-e89b-12d3-a456-426614174000
    'pip install sk-learn' 'https://example.org/a;v=2/b?q=1')
  for text in "${tokens[@]}"; do copy_read "$text"; done
  for text in "${lookalikes[@]}"; do
    copy_read "$text"
    wait_for_history "$text" 5 || fail "a look-alike of a token was not kept: $text"
  done
  printf 'Copied after the tokens' | xclip -selection clipboard
  wait_for_history 'Copied after the tokens' 5 || fail "the copy after the tokens was not kept"
  history=$("$probe" source clipboard clipboard)
  for text in "${tokens[@]}"; do
    # Each ends in its secret part.
    [[ $history != *"${text: -10}"* ]] || fail "a copied token was kept: $text"
    ! grep -rqaF "${text: -10}" "$XDG_DATA_HOME" || fail "a copied token was stored: $text"
  done
  for text in "${lookalikes[@]}"; do
    [[ $history == *"\"title\": \"$text\""* ]] || fail "a look-alike of a token was not kept: $text"
  done

  wait_for_panel_focus
  shoot() { import -window "$(visible_panel)" "$artifacts/sources-$1.png" || fail "no screenshot $1"; }
  type_until_results clipboard
  shoot clipboard
  xdotool key ctrl+a BackSpace type --delay "$typing_delay" "2+2"
  nap 1
  shoot calculation
  xdotool key ctrl+a BackSpace type --delay "$typing_delay" "empty trash"
  nap 1
  xdotool key Return
  nap 0.5
  shoot empty-trash-question

  # A copy of 5.4 MB of log lines is kept whole: a request finds it by the words of its opening
  # (a word only far inside it finds no copy), and choosing it in the panel puts the whole
  # text back on the clipboard.
  large=$root/large-copy.log
  awk 'BEGIN { print "Nightly build log of the staging cluster"
               for (i = 1; i <= 100000; i++) {
                 print "2026-12-15 04:12:07 INFO worker served request " i " in 12 ms"
                 if (i == 20000) print "checksum mismatch in zanzibarite shard" } }' >"$large"
  xclip -selection clipboard "$large"
  wait_for_history 'Nightly build log of the staging cluster' 30 ||
    fail "a copy of 5.4 MB did not reach the clipboard history within 30 s"
  printf '%s\n' '{"id": "opening", "q": "staging cluster"}' '{"id": "far-inside", "q": "zanzibarite"}' \
    '{"id": "small", "q": "quarterly numbers"}' >"$root/large-queries.jsonl"
  "$orvanta" --live-eval "$root/large-queries.jsonl" "$root/large-report.json" >"$root/eval.log" 2>&1 ||
    fail "the live evaluation failed: $(cat "$root/eval.log")"
  /usr/bin/python3 - "$root/large-report.json" <<'PYTHON' || fail "the large copy's requests: $(cat "$root/large-report.json")"
import json, sys
copies = {row["id"]: [r["title"] for r in row.get("results", []) if r.get("type") == "clipboard"]
          for row in json.load(open(sys.argv[1]))}
assert copies["opening"][:1] == ["Nightly build log of the staging cluster"], copies
assert "Nightly build log of the staging cluster" not in copies["far-inside"], copies
assert copies["small"][:1] == ["Quarterly numbers copied with xclip"], copies
PYTHON
  panel_is IsViewable || { xdotool key alt+space; wait_for_state IsViewable || fail "the hot key did not show the panel"; }
  wait_for_panel_focus
  xdotool key ctrl+a BackSpace
  type_until_results "nightly build log staging cluster"
  nap 1
  xdotool key Return
  # The history keeps a copy trimmed at both ends: without the file's last line break.
  head -c -1 "$large" >"$large.kept"
  pasted_back() { xclip -o -selection clipboard 2>/dev/null | cmp -s - "$large.kept"; }
  wait_until $((10 * patience)) 0.2 pasted_back || fail "choosing the copy of 5.4 MB did not put it back whole on the clipboard"
  echo "ok: xclip's copies kept, the password manager's and the tokens not; a copy of 5.4 MB found by its opening and pasted back whole; screenshots in $artifacts/sources-*.png"
  exit 0
fi

if [ "$mode" = large-copy ]; then
  command -v xclip >/dev/null || { echo "skipped: xclip is not installed"; exit 77; }
  offer=$(dirname "$orvanta")/mivora_clipboard_offer
  # make_log <file> <first line>: a web server's log of about LARGE_COPY_MB MB (40 unless set),
  # each line an address with a query.
  make_log() {
    awk -v title="$2" -v lines=$((${LARGE_COPY_MB:-40} * 1024 * 1024 / 106)) \
      'BEGIN { print title
               for (i = 1; i <= lines; i++)
                 printf "10.0.0.%d - - [15/Dec/2026:04:12:07 +0000] \"GET https://example.org/api/v1/item/%d?page=%d HTTP/1.1\" 200 512\n", i % 250, i, i % 97 }' >"$1"
  }
  make_log "$root/held.log" "Held log of the payment gateway"
  # The second log is the first under another opening line: a copy, not a second awk run.
  { echo "Garden club newsletter drafts, archived"; tail -n +2 "$root/held.log"; } >"$root/large.log"
  copy_kb=$(($(stat -c %s "$root/large.log") / 1024))
  # The panel's states, told by its height: the rows of "tetris" (at least 250 px) and a
  # request's "No results" (the bar, the view and the footer: 208 px).
  panel_between() { panel_height; [ "$panel_px" -ge "$1" ] && [ "$panel_px" -lt "$2" ]; }
  wait_for_panel_focus
  type_until_results tetris
  read_peak
  baseline_kb=$peak_kb

  # The application holding the clipboard holds back its text once the launcher asked for it:
  # the launcher is then taking the copy in, and a request typed meanwhile still answers, with
  # "No results" in place of the rows.
  "$offer" --held "$root/held.log" >"$root/offer.log" 2>&1 &
  offer_pid=$!
  pids+=($offer_pid)
  wait_until $((30 * patience)) 0.1 grep -q asked "$root/offer.log" || fail "the launcher did not ask for the held copy within 30 s"
  xdotool key ctrl+a type --delay "$typing_delay" zqxwvkj
  desktop_wait 20 panel_between 100 230 ||
    fail "a request typed while a copy of $((copy_kb / 1024)) MB came in was not answered (panel height $panel_px)"
  ! history_has 'Held log of the payment gateway' || fail "the held copy was kept before it was sent"
  kill -USR1 "$offer_pid"
  wait_for_history 'Held log of the payment gateway' 60 ||
    fail "the held copy did not reach the clipboard history within 60 s of being sent"

  # A copy made with xclip: the peak memory, found by its opening, pasted back whole.
  xclip -selection clipboard "$root/large.log"
  wait_for_history 'Garden club newsletter drafts, archived' 60 ||
    fail "a copy of $((copy_kb / 1024)) MB made with xclip did not reach the clipboard history within 60 s"
  read_peak
  echo "two copies of $((copy_kb / 1024)) MB: peak memory $((baseline_kb / 1024)) MB before, $((peak_kb / 1024)) MB after"
  [ "$peak_kb" -le $((baseline_kb + 5 * copy_kb)) ] ||
    fail "copies of $((copy_kb / 1024)) MB took the launcher's peak memory from $((baseline_kb / 1024)) MB to $((peak_kb / 1024)) MB"
  # The request's one row, the copy: the top hit's blue across the panel where "No results"
  # showed grey. Every longer opening of the request than "ga" finds that copy alone.
  top_hit_shown() { pill_leads_on "$panel" 400 150; }
  top_hit_shown && fail "the top hit's blue showed before the request"
  xdotool key ctrl+a type --delay "$typing_delay" "garden club newsletter drafts"
  desktop_wait 20 top_hit_shown || fail "the copy's opening found no row"
  xdotool key Return
  # The history keeps a copy trimmed at both ends: without the file's last line break.
  head -c -1 "$root/large.log" >"$root/large.kept"
  pasted_back() { xclip -o -selection clipboard 2>/dev/null | cmp -s - "$root/large.kept"; }
  # Each look has the launcher send the whole copy again.
  wait_until $((30 * patience)) 0.5 pasted_back || fail "choosing the copy of $((copy_kb / 1024)) MB did not put it back whole on the clipboard"
  echo "ok: a request answered while a copy of $((copy_kb / 1024)) MB came in; a copy made with xclip kept within 5 times its size of memory, found by its opening and pasted back whole"
  exit 0
fi

if [ "$mode" = unruly-owners ]; then
  command -v xclip >/dev/null || { echo "skipped: xclip is not installed"; exit 77; }
  owner=$(dirname "$orvanta")/mivora_selection_owner
  failures=$XDG_STATE_HOME/orvanta/failures.log
  records=$XDG_DATA_HOME/Mivora/records.sqlite
  # start_owner <name> <behaviour>...: a misbehaving owner in the background, once the
  # clipboard is its own.
  start_owner() {
    local name=$1
    shift
    "$owner" "$@" >"$root/$name.log" 2>&1 &
    pids+=($!)
    for ((_n = 200 * patience; _n > 0; _n--)); do grep -qx offered "$root/$name.log" 2>/dev/null && return 0; nap 0.05; done
    fail "the owner $name did not take the clipboard"
  }
  # wait_until_asked <name>: the launcher has asked the owner for its text.
  wait_until_asked() {
    for ((_n = 200 * patience; _n > 0; _n--)); do grep -qx asked "$root/$1.log" && return 0; nap 0.05; done
    fail "the launcher did not ask the owner $1 for its text within 10 s"
  }
  # $rss_kb: the launcher's resident memory now (VmRSS, kB).
  read_rss() {
    local key value rest
    rss_kb=0
    while read -r key value rest; do
      [ "$key" = VmRSS: ] && { rss_kb=$value; return 0; }
    done <"/proc/$launcher/status"
  }
  # $store_bytes: the records store's files on disk (the database, its log, the log's index).
  read_store_bytes() {
    local file
    store_bytes=0
    for file in "$records" "$records-wal" "$records-shm"; do
      [ ! -f "$file" ] || store_bytes=$((store_bytes + $(stat -c %s "$file")))
    done
  }
  milliseconds() { echo $(($(date +%s%N) / 1000000)); }

  printf 'Copied before the unruly owners' | xclip -selection clipboard
  wait_for_history 'Copied before the unruly owners' 5 || fail "a copy made with xclip was not kept"
  read_peak
  baseline_kb=$peak_kb
  read_rss
  baseline_rss_kb=$rss_kb

  # An owner sending pieces of 250 kB without end: cut at the 128 MB a copy may take in, the
  # peak staying within that and a margin, said once, and what came in given back.
  limit_kb=$((128 * 1024))
  margin_kb=$((64 * 1024))
  cut_told() { grep -q 'clipboard: a copy of more than 128 MB was not taken in' "$failures" 2>/dev/null; }
  start_owner endless endless 250000
  for ((_n = 1200 * patience; _n > 0; _n--)); do
    read_peak
    [ "$peak_kb" -le $((baseline_kb + limit_kb + margin_kb)) ] ||
      fail "an owner sending without end took the launcher's peak memory from $((baseline_kb / 1024)) MB to $((peak_kb / 1024)) MB"
    cut_told && break
    nap 0.1
  done
  cut_told || fail "an owner sending without end was not cut within 120 s (peak memory $((peak_kb / 1024)) MB)"
  read_rss
  echo "an owner sending without end: peak memory $((baseline_kb / 1024)) MB before, $((peak_kb / 1024)) MB after; resident $((baseline_rss_kb / 1024)) MB before, $((rss_kb / 1024)) MB once cut"
  [ "$rss_kb" -le $((baseline_rss_kb + margin_kb)) ] ||
    fail "the launcher kept $(((rss_kb - baseline_rss_kb) / 1024)) MB of the copy it cut"
  printf 'Copied after the endless owner' | xclip -selection clipboard
  wait_for_history 'Copied after the endless owner' 5 || fail "the copy after the endless owner was not kept"
  [ "$(grep -c 'clipboard: a copy of more than' "$failures")" = 1 ] || fail "the cut copy was not said once: $(cat "$failures")"

  # An owner sending a byte a second, never silent for long: a newer copy wins.
  start_owner trickle trickle 1000
  wait_until_asked trickle
  copied_at=$(milliseconds)
  printf 'Copied while another trickled in' | xclip -selection clipboard
  wait_for_history 'Copied while another trickled in' 5 ||
    fail "a copy made while another trickled in did not reach the history within 5 s"
  echo "a copy made while another trickled in joined the history after $(($(milliseconds) - copied_at)) ms"

  # Owners answering numbers for text, or text in 16-bit items: no copy.
  for behaviour in integer32 utf8-16; do
    start_owner "$behaviour" "$behaviour"
    wait_until_asked "$behaviour"
    printf 'Copied after %s' "$behaviour" | xclip -selection clipboard
    wait_for_history "Copied after $behaviour" 5 || fail "the copy after $behaviour was not kept"
  done
  history=$("$probe" source clipboard clipboard)
  [ "$(grep -c '"title":' <<<"$history")" = 5 ] || fail "the history holds other copies: $history"

  # A copy of 60 MB: the store's files hold it about once, also after the launcher ended on
  # SIGTERM.
  awk -v lines=$((60 * 1024 * 1024 / 64)) 'BEGIN { print "Sixty megabytes of the archive log"
    for (i = 1; i <= lines; i++) printf "2026-12-15 04:12:07 INFO archived record %d of the ledger\n", i }' >"$root/sixty.log"
  copy_bytes=$(stat -c %s "$root/sixty.log")
  xclip -selection clipboard "$root/sixty.log"
  wait_for_history 'Sixty megabytes of the archive log' 60 || fail "the copy of 60 MB was not kept within 60 s"
  # The log is emptied just after the copy is saved, once no reader (the probe) holds it.
  for ((_n = 100 * patience; _n > 0; _n--)); do
    read_store_bytes
    [ "$store_bytes" -gt $((copy_bytes * 5 / 4)) ] || break
    nap 0.1
  done
  after_copy=$store_bytes
  kill -TERM "$launcher"
  for ((_n = 300 * patience; _n > 0; _n--)); do kill -0 "$launcher" 2>/dev/null || break; nap 0.1; done
  ! kill -0 "$launcher" 2>/dev/null || fail "the launcher did not end within 30 s of SIGTERM"
  read_store_bytes
  echo "a copy of $((copy_bytes / 1048576)) MB: records store files $((after_copy / 1048576)) MB once kept, $((store_bytes / 1048576)) MB after SIGTERM"
  [ "$after_copy" -le $((copy_bytes * 5 / 4)) ] || fail "the store's files took $((after_copy / 1048576)) MB for a copy of $((copy_bytes / 1048576)) MB"
  [ "$store_bytes" -le $((copy_bytes * 5 / 4)) ] || fail "after SIGTERM the store's files took $((store_bytes / 1048576)) MB for a copy of $((copy_bytes / 1048576)) MB"
  [ ! -s "$records-wal" ] || fail "the store's log was left with $(stat -c %s "$records-wal") bytes"
  echo "ok: owners sending without end, trickling or answering numbers neither held the launcher's memory nor later copies, nor were kept; the store lay on the disk once"
  exit 0
fi

if [ "$mode" = windows ]; then
  "$notebook" "Notebook Window" "Quarterly Report" "Tetris Notes" "Inbox" >"$root/notebook.log" 2>&1 &
  pids+=($!)
  wait_for_window "Notebook Window" || fail "the notebook window did not appear"
  printf '{"id": "notebook", "q": "notebook window"}\n' >"$root/queries.jsonl"
  "$orvanta" --live-eval "$root/queries.jsonl" "$root/report.json" >"$root/eval.log" 2>&1 ||
    fail "the live evaluation failed: $(cat "$root/eval.log")"
  grep -q '"title": "Notebook Window"' "$root/report.json" && grep -q '"type": "window"' "$root/report.json" ||
    fail "no window row for \"notebook window\": $(cat "$root/report.json")"

  wait_for_state IsUnMapped || true  # the notebook took the focus
  xdotool key alt+space
  wait_for_state IsViewable || fail "the hot key did not show the panel"
  wait_for_panel_focus
  xdotool type --delay "$typing_delay" "notebook window"
  nap 1.5
  import -window "$(visible_panel)" "$artifacts/windows-notebook.png" || fail "no screenshot"
  xdotool key ctrl+a BackSpace
  type_until_results "tetris notes"
  import -window "$(visible_panel)" "$artifacts/windows-tab.png" || fail "no screenshot"
  echo "ok: the notebook window answers \"notebook window\"; screenshots in $artifacts/windows-*.png"
  exit 0
fi

if [ "$mode" = desktop-windows ]; then
  for tool in xterm xmessage; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
  xterm -T "Build shell" >/dev/null 2>&1 &
  pids+=($!)
  wait_for_window "Build shell" || fail "the xterm did not appear"
  xmessage -title "notes.txt - Editor" "the editor's notes" >/dev/null 2>&1 &
  pids+=($!)
  wait_for_window "notes.txt - Editor" || fail "the first xmessage did not appear"
  xmessage -title "Backup finished" "done" >/dev/null 2>&1 &
  pids+=($!)
  wait_for_window "Backup finished" || fail "the second xmessage did not appear"
  shoot() {
    xdotool key alt+space
    wait_for_state IsViewable || fail "the hot key did not show the panel for $1"
    wait_for_panel_focus
    xdotool key ctrl+a BackSpace type --delay "$typing_delay" "$2"
    wait_for_rows 150 1 || fail "\"$2\" showed no results"  # one row or more
    import -window "$panel" "$artifacts/desktop-windows-$1.png" || fail "no screenshot $1"
    xdotool key Escape
    wait_for_state IsUnMapped || true
  }
  wait_for_state IsUnMapped || true  # the windows took the focus
  shoot all "show my windows"
  shoot terminal "switch to the terminal window"
  shoot editor "switch to the editor window"
  shoot class "backup finished"
  echo "ok: screenshots of window requests in $artifacts/desktop-windows-*.png"
  exit 0
fi

if [ "$mode" = held-records ]; then
  records=$XDG_DATA_HOME/Mivora/records.sqlite
  [ -f "$records" ] || fail "the launcher made no records store at $records"
  wait_for_panel_focus
  panel=$shown_panel
  xdotool type --delay "$typing_delay" "2+2"
  desktop_wait 30 search_ended || fail "the search for \"2+2\" did not end"
  # Another process holds the store for 30 s from here on.
  /usr/bin/python3 - "$records" "$root/records-held" <<'PYTHON' >"$root/holder.log" 2>&1 &
import pathlib, sqlite3, sys, time
store = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=60)
store.execute("BEGIN EXCLUSIVE")
pathlib.Path(sys.argv[2]).touch()
time.sleep(30)
store.execute("ROLLBACK")
PYTHON
  holder=$!
  pids+=($holder)
  wait_until $((10 * patience)) 0.05 test -e "$root/records-held" ||
    fail "the records store could not be held: $(cat "$root/holder.log")"
  xdotool key Return
  wait_for_state IsUnMapped || fail "Return on the calculation did not hide the panel"
  now_ms() { local now=${EPOCHREALTIME/./}; echo $((now / 1000)); }
  asked=$(now_ms)
  xdotool key alt+space
  wait_for_state IsViewable || fail "the hot key did not show the panel while the store was held"
  took=$(($(now_ms) - asked))
  echo "with the records store held, the panel was shown again $took ms after it was asked for"
  ((took <= 2000 * patience)) ||
    fail "the panel was shown again only $took ms after it was asked for (at most $((2000 * patience)) ms)"
  kill -0 "$holder" 2>/dev/null || fail "the records store was let go of before the panel came back"
  echo "ok: with the records store held, Return on a row left the panel answering"
  exit 0
fi

if [ "$mode" = texts ]; then
  shoot() { import -window "$(visible_panel)" "$artifacts/texts-$1.png" || fail "no screenshot $1"; }
  wait_for_panel_focus
  type_until_results tetris
  shoot footer
  xdotool key ctrl+k
  nap 0.5
  shoot actions-menu
  xdotool key Escape
  nap 0.3
  # Ctrl+Backspace moves the top hit to the Trash and Ctrl+Z brings it back: each screenshot
  # waits for the file to move, then for the panel to show it.
  both_there() { [ -e "$HOME/Documents/tetris-scores.txt" ] && [ -e "$HOME/Documents/tetris-notes.md" ]; }
  xdotool key ctrl+BackSpace
  for ((_n = 200 * patience; _n > 0; _n--)); do both_there || break; nap 0.05; done
  both_there && fail "Ctrl+Backspace moved nothing to the Trash"
  nap 0.4
  shoot status
  xdotool key ctrl+z
  for ((_n = 200 * patience; _n > 0; _n--)); do both_there && break; nap 0.05; done
  both_there || fail "Ctrl+Z did not bring the file back"
  nap 0.4
  shoot undone
  xdotool key ctrl+a BackSpace type --delay "$typing_delay" "@"
  nap 0.8
  shoot filter-chips
  echo "ok: screenshots of the footer, actions menu, status line and chips in $artifacts/texts-*.png"
  exit 0
fi

# The window manager sets its state a moment after the panel maps: each property is read until
# it holds what is expected.
panel_property_is() {
  local value
  [ -n "$panel" ] || { panel=$(visible_panel); watch_window "$panel"; }
  value=$(xprop -id "$panel" "$1" 2>/dev/null) || true
  [[ $value == *"$2"* ]]
}
panel_property_has() {
  panel=$(visible_panel)
  watch_window "$panel"
  desktop_wait 6 panel_property_is "$@"
}
panel_property_has WM_CLASS '"orvanta", "Orvanta"' ||
  fail "the panel's window class is not orvanta, Orvanta"
# The program's own icon, drawn from the bundle's SVG at the sizes window managers ask for.
panel_property_has _NET_WM_ICON 'Icon (32 x 32)' ||
  fail "the panel's window does not carry the program's icon"
panel_property_has _NET_WM_STATE _NET_WM_STATE_ABOVE ||
  fail "the panel does not float above other windows"

wait_for_panel_focus
# The panel's focus events from here on, for the report of a failure.
xev -id "${shown_panel:-$(visible_panel)}" -event focus >"$root/panel-focus" 2>/dev/null &
pids+=($!)
xdotool key alt+space
wait_for_state IsUnMapped || fail "the hot key did not hide the panel"
# Pressed again at once: the panel may take the focus back before the toolkit reports losing
# it, or not yet have it when the other window below takes it; it hides either way.
xdotool key alt+space
wait_for_state IsViewable || fail "the hot key did not show the panel again"

# Another window taking the focus hides the launcher.
xmessage -name other-window "another application" >/dev/null 2>&1 &
pids+=($!)
# It is activated once it is on screen: a window activated before openbox manages it stays in
# the back, and the panel keeps the focus.
other_window_shown() {
  look other_window xdotool search --onlyvisible --limit 1 --classname '^other-window$'
  [ -n "$other_window" ]
}
desktop_wait 10 other_window_shown || fail "the other window did not appear"
xdotool windowactivate "$other_window" 2>/dev/null || fail "the other window could not be activated"
other_window_focused() {
  local focus
  look focus xdotool getwindowfocus
  [ "$focus" = "$other_window" ]
}
desktop_wait 10 other_window_focused || fail "the other window did not take the focus"
wait_for_state IsUnMapped || fail "focusing another window did not hide the panel"

xdotool key alt+space
wait_for_state IsViewable || fail "the hot key did not show the panel after it was hidden"
wait_for_panel_focus
type_until_results tetris
import -window root "$artifacts/launcher-panel.png"
echo "ok: panel shown, hidden, focused away and searched; screenshot in $artifacts/launcher-panel.png"
