#!/usr/bin/env bash
# What a sync folder of one-event calendar files costs the running launcher: the real `orvanta`
# on a virtual X display, with 0, 5,000, 20,000 and 40,000 one-event files (written as a sync
# tool writes them: a time zone, a long UID, stamps, a location and a line of notes) in
# $XDG_DATA_HOME/Mivora/calendars/synced. Prints the launcher's resident memory at rest (VmRSS
# once it has not moved by more than 1 MB for 10 s, after its start and the calendars' first
# read) and again once the folder is removed and the launcher is at rest again.
#
# usage: bench/calendar-memory.sh [path/to/orvanta] [file counts...]
# Runs with HOME and the XDG folders in a temporary folder; the real home is never touched.
# Needs Xvfb and openbox.
set -euo pipefail
. "$(dirname "$0")/script-arguments.sh"
check_arguments "" "$@"

orvanta=${1:-build/bin/orvanta}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(0 5000 20000 40000)
[ -x "$orvanta" ] || { echo "no orvanta at $orvanta (build it, or pass its path)" >&2; exit 2; }
orvanta=$(cd "$(dirname "$orvanta")" && pwd)/$(basename "$orvanta")
for tool in Xvfb openbox python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/mivora-calendar-memory-XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/isolated-home.sh"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 400); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -1 "$work/display")
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

rss_mb() { awk '/^VmRSS:/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }

# Waits until the process's resident memory has stayed within 1 MB for 10 s (at most 10 min)
# and prints it.
at_rest() {
  local pid=$1 last now steady=0
  last=$(rss_mb "$pid")
  for _ in $(seq 300); do
    sleep 2
    now=$(rss_mb "$pid")
    if [ $((now - last)) -le 1 ] && [ $((last - now)) -le 1 ]; then
      steady=$((steady + 1))
      [ "$steady" -ge 5 ] && break
    else
      steady=0
    fi
    last=$now
  done
  echo "$now"
}

write_files() {
  python3 - "$1" "$2" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder, exist_ok=True)
zone = ("BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\n"
        "TZOFFSETTO:+0200\r\nTZNAME:CEST\r\nDTSTART:19700329T020000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\n"
        "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nDTSTART:19701025T030000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n")
for n in range(count):
    day = "2026%02d%02d" % (1 + n % 12, 1 + n % 28)
    hour = 8 + n % 10
    text = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Sync Example//Calendar 2.1//EN\r\n" + zone +
            "BEGIN:VEVENT\r\nUID:%08x-4b1c-4e2a-9d3f-%012d@sync.example.org\r\n" % ((n * 2654435761) % 2**32, n) +
            "DTSTAMP:20260101T080000Z\r\nCREATED:20251201T080000Z\r\nLAST-MODIFIED:20251202T080000Z\r\n"
            "SEQUENCE:1\r\nSTATUS:CONFIRMED\r\nTRANSP:OPAQUE\r\nSUMMARY:Project sync %d\r\n" % n +
            "LOCATION:Room %d, Main building\r\n" % (n % 40) +
            "DESCRIPTION:Weekly status of the project %d\\, notes in the shared folder.\r\n" % (n % 300) +
            "DTSTART;TZID=Europe/Berlin:%sT%02d0000\r\nDTEND;TZID=Europe/Berlin:%sT%02d3000\r\n" % (day, hour, day, hour) +
            "END:VEVENT\r\nEND:VCALENDAR\r\n")
    with open(os.path.join(folder, "event-%d.ics" % n), "w", newline="") as out:
        out.write(text)
PY
}

echo "orvanta: $orvanta"
for count in "${counts[@]}"; do
  isolate_home "$work/home-$count"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
  synced=$XDG_DATA_HOME/Mivora/calendars/synced
  write_files "$synced" "$count"
  "$orvanta" >"$work/orvanta-$count.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  rest=$(at_rest "$pid")
  rm -rf "$synced"
  removed=$(at_rest "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$count one-event files: ${rest} MB at rest, ${removed} MB after they were removed"
  rm -rf "$work/home-$count"
done
