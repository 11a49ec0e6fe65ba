# Shared by the script tests (sourced): a temporary home that HOME and XDG_* point to, files
# with chosen ages, a clock that reads a chosen hour, a khal calendar and a virtual display.
# Nothing here touches the real home.

# nap <seconds>: a wait that starts no process, a read on a pipe nobody writes to (a `sleep`
# per look costs more than the look on a busy machine).
exec {nap_fd}<> <(:)
nap() { read -r -t "$1" -u "$nap_fd" || true; }

# deadline_in <seconds>: the value of $SECONDS <seconds> from now, but no later than
# $entry_deadline where a script sets one (the time its test may take in all).
deadline_in() {
  wait_deadline=$((SECONDS + $1))
  [ -z "${entry_deadline:-}" ] || [ "$wait_deadline" -le "$entry_deadline" ] ||
    wait_deadline=$entry_deadline
}

# wait_until <seconds> <interval> <command>...: runs the command, again every <interval> seconds,
# until it succeeds; false once <seconds> have passed on the clock. The wait is the clock's, not a
# count of looks: a look that takes seconds on a busy machine does not stretch it.
wait_until() {
  local wait_deadline interval=$2
  deadline_in "$1"
  local deadline=$wait_deadline
  shift 2
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    nap "$interval"
  done
}

skip() {
  echo "skipped: $1"
  exit 77
}

# A script may define its own after sourcing this one (to print its logs first).
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
}

# make_test_home <name>: makes $root (/tmp/orvanta-<name>-…) and a home inside it, points HOME
# and XDG_* there, leaves no display or session bus of the caller's, and on exit stops every
# process in $pids and removes $root (KEEP_ROOT=1 keeps it and says where it is).
make_test_home() {
  root=$(mktemp -d "/tmp/orvanta-${1:-test}-XXXXXX")
  pids=()
  trap stop_and_clean EXIT
  export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share \
         XDG_CACHE_HOME=$root/home/.cache XDG_STATE_HOME=$root/home/.local/state \
         XDG_RUNTIME_DIR=$root/runtime
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
}

stop_processes() {
  local pid
  for pid in "${pids[@]}"; do stop_child "$pid"; done
  wait 2>/dev/null || true
  pids=()
}

# stop_child <pid>: ends the process when it is still a child of this shell. The number of one
# that ended and was reaped long ago may have gone to another program since (beside a parallel
# test run the numbers come round again within minutes), which a plain kill would end instead.
stop_child() {
  local stat parent
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 0
  read -r _ parent _ <<<"${stat##*) }"
  [ "$parent" != "$BASHPID" ] || kill "$1" 2>/dev/null || true
}

stop_and_clean() {
  stop_processes
  if [ -n "${KEEP_ROOT:-}" ]; then
    echo "home in $root" >&2
  else
    rm -rf "$root"
  fi
}

# clock_reads <hour>: a fixed zone (TZ) in which the clock now reads <hour>:xx, so that the
# times a test makes around now do not cross midnight.
clock_reads() {
  local offset=$(( $(date -u +%-H) - $1 ))
  [ "$offset" -lt -14 ] && offset=$((offset + 24))
  [ "$offset" -gt 12 ] && offset=$((offset - 24))
  if [ "$offset" -eq 0 ]; then
    export TZ=Etc/GMT
  elif [ "$offset" -gt 0 ]; then
    export TZ=Etc/GMT+$offset
  else
    export TZ=Etc/GMT$offset
  fi
}

# touch's form of a time in seconds since 1970.
stamp() { date -d "@$1" '+%Y%m%d%H%M.%S'; }

# file_at <path> <modified, seconds since 1970> [contents]: the file (its name when no contents
# are given) with that modification time, its folders made.
file_at() {
  [ -d "${1%/*}" ] || mkdir -p "${1%/*}"
  printf '%s\n' "${3:-${1##*/}}" >"$1"
  touch -m -d "@$2" "$1"
}

# khal_calendar <name> <folder>: $root/khal.conf with one calendar of that name kept in the
# folder, in the zone TZ names; khal_event <start> <end> <title> adds an event to it.
khal_calendar() {
  khal_name=$1
  mkdir -p "$2"
  cat >"$root/khal.conf" <<EOF
[calendars]
[[$1]]
path = $2
type = calendar
[locale]
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
default_timezone = $TZ
local_timezone = $TZ
EOF
}
khal_event() {
  khal -c "$root/khal.conf" new -a "$khal_name" "$1" "$2" "$3" >/dev/null
}

# write_muttrc <file> [<set line>...]: a muttrc with which mutt "sends" (sendmail is
# /bin/true) and keeps its copies in ~/Maildir; further "set" lines are added as given.
write_muttrc() {
  local file=$1
  shift
  printf '%s\n' "set sendmail=/bin/true" "set copy=yes" "set charset=utf-8" \
    "set send_charset=utf-8" "set use_from=yes" "$@" "set mbox_type=Maildir" \
    "set record=\"$HOME/Maildir\"" >"$file"
}

# start_display [<width>x<height>]: Xvfb (it picks a free display itself and writes its number,
# so parallel tests never collide); DISPLAY is set to it.
start_display() {
  [ -p "$root/display" ] || mkfifo -m 600 "$root/display"
  Xvfb -displayfd 3 -screen 0 "${1:-1280x800}x24" -nolisten tcp 3>"$root/display" \
    >"$root/xvfb.log" 2>&1 &
  pids+=($!)
  # Xvfb writes its number to the pipe once it takes clients; the read ends at once if Xvfb
  # ends first.
  local display=
  read -r -t 10 display <"$root/display" || true
  [ -n "$display" ] || fail "Xvfb did not start"
  export DISPLAY=:$display
}

# The launcher's panel, which shows once `orvanta` has started: by then it watches the clipboard
# and the front window. (The toolkit also keeps an unmapped window of that name.)
launcher_panel() { xdotool search --onlyvisible --limit 1 --name '^Orvanta$' 2>/dev/null || true; }
# wait_for_panel shown|gone: waits up to 300 looks for the panel to show or to go.
wait_for_panel() {
  local panel _n
  for ((_n = 300; _n > 0; _n--)); do
    panel=$(launcher_panel)
    if [ "$1" = shown ] && [ -n "$panel" ]; then return 0; fi
    if [ "$1" = gone ] && [ -z "$panel" ]; then return 0; fi
    nap 0.05
  done
  return 1
}

# watch_desktop: from now on desktop_change returns when the display reports a change of the
# root window's properties, where a window manager names the windows it manages and the active
# one (xev, in $pids). A wait that looks again after each change starts no process meanwhile.
watch_desktop() {
  mkfifo -m 600 "$root/desktop-events"
  exec {desktop_events_fd}<>"$root/desktop-events"
  xev -root -event property >"$root/desktop-events" 2>/dev/null &
  pids+=($!)
}
# desktop_change [<seconds>]: returns after the next change watch_desktop reports (the reports
# of one change read together), or after <seconds> (0.5 unless given) without one.
desktop_change() {
  local line _n
  read -r -t "${1:-0.5}" -u "$desktop_events_fd" line || return 0
  for ((_n = 200; _n > 0; _n--)); do read -r -t 0.02 -u "$desktop_events_fd" line || break; done
}
