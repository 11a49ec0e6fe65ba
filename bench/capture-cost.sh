#!/usr/bin/env bash
# What activity capture costs the running program: the real `orvanta` on a virtual X display
# with openbox, five xmessage windows, one of them brought to the front every few seconds, in
# three runs of the given length each:
#   off        recording off ("context_activity_enabled": false), a switch every 7 s
#   recording  recording on, on-screen text off, a switch every 7 s
#   text       recording and on-screen text on, a switch every 30 s
# Every 10 s the program's CPU time (/proc/<pid>/stat, user + system) and VmRSS are read. Per
# run it prints the average CPU in % of one core, RSS after the first minute, at the end and
# its peak, the frames stored and, for the text run, frames with text per minute.
#
# usage: bench/capture-cost.sh [path/to/orvanta] [seconds per run, default 600] [runs...]
# Runs with HOME and the XDG folders in a temporary folder and a private session bus; the real
# home is never touched. Needs Xvfb, openbox, xmessage, xdotool, xprop and dbus-run-session.
set -euo pipefail
. "$(dirname "$0")/script-arguments.sh"
check_arguments "" "$@"

orvanta=${1:-build/bin/orvanta}
duration=${2:-600}
shift $(( $# > 2 ? 2 : $# ))
runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(off recording text)
[ -x "$orvanta" ] || { echo "no orvanta at $orvanta (build it, or pass its path)" >&2; exit 2; }
orvanta=$(cd "$(dirname "$orvanta")" && pwd)/$(basename "$orvanta")
probe=$(dirname "$orvanta")/mivora-probe
for tool in Xvfb openbox xmessage xdotool xprop dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
if [ -z "${MIVORA_CAPTURE_BENCH_BUS:-}" ]; then
  exec env MIVORA_CAPTURE_BENCH_BUS=1 dbus-run-session -- bash "$0" "$orvanta" "$duration" "${runs[@]}"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/mivora-capture-cost-XXXXXX")
pids=()          # the processes of one run
display_pids=()  # Xvfb and openbox, shared by the runs
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
cleanup() {
  stop_all
  local pid
  for pid in "${display_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/isolated-home.sh"
ticks_per_second=$(getconf CLK_TCK)

# CPU ticks (user + system) of a process: fields 14 and 15 of /proc/<pid>/stat, counted after
# the command name, which may hold spaces.
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

start_display() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  display_pids+=($!)
  for _ in $(seq 400); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -1 "$work/display")
  openbox >"$work/openbox.log" 2>&1 &
  display_pids+=($!)
  sleep 1
}

windows=()
open_windows() {
  local i pid window
  windows=()
  for i in 1 2 3 4 5; do
    xmessage -title "Document $i" -fn "-*-*-*-*-*-*-24-*-*-*-*-*-*-*" \
      "Quarterly report $i: revenue, budget and the plan for the next quarter" >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    window=
    for _ in $(seq 100); do
      window=$(xdotool search --name "^Document $i\$" 2>/dev/null | head -1 || true)
      [ -n "$window" ] && break
      sleep 0.05
    done
    xprop -id "$window" -f _NET_WM_PID 32c -set _NET_WM_PID "$pid"
    windows+=("$window")
  done
}

# run <name> <settings JSON> <seconds between switches>
run() {
  local name=$1 settings=$2 switch_every=$3
  local root=$work/$name
  isolate_home "$root"
  mkdir -p "$XDG_CONFIG_HOME/mivora" "$XDG_DATA_HOME/applications" "$XDG_CACHE_HOME"
  printf '%s\n' "$settings" >"$XDG_CONFIG_HOME/mivora/defaults.json"
  printf '[Desktop Entry]\nName=Message\nExec=xmessage\nType=Application\nStartupWMClass=Xmessage\n' \
    >"$XDG_DATA_HOME/applications/xmessage.desktop"
  open_windows
  "$orvanta" >"$work/$name-orvanta.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  sleep 3
  xdotool key Escape

  local started now next_switch=0 next_sample=0 index=0 elapsed
  local samples=() start_ticks
  started=$(date +%s.%N)
  start_ticks=$(cpu_ticks "$pid")
  while :; do
    now=$(date +%s.%N)
    elapsed=$(awk -v a="$now" -v b="$started" 'BEGIN {print a - b}')
    awk -v e="$elapsed" -v d="$duration" 'BEGIN {exit !(e >= d)}' && break
    if awk -v e="$elapsed" -v n="$next_switch" 'BEGIN {exit !(e >= n)}'; then
      xdotool windowactivate "${windows[$((index % 5))]}" 2>/dev/null || true
      index=$((index + 1))
      next_switch=$((next_switch + switch_every))
    fi
    if awk -v e="$elapsed" -v n="$next_sample" 'BEGIN {exit !(e >= n)}'; then
      samples+=("$elapsed $(cpu_ticks "$pid") $(rss_kib "$pid")")
      next_sample=$((next_sample + 10))
    fi
    sleep 0.2
  done
  samples+=("$elapsed $(cpu_ticks "$pid") $(rss_kib "$pid")")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true

  local frames text_frames
  frames=$("$probe" timeline frames --db "$XDG_DATA_HOME/Mivora/activity.sqlite" 2>/dev/null |
    grep -c '"time"' || true)
  text_frames=$("$probe" timeline frames --db "$XDG_DATA_HOME/Mivora/activity.sqlite" 2>/dev/null |
    grep -c '"text": "[^"]' || true)
  printf '%s\n' "${samples[@]}" | awk -v name="$name" -v tps="$ticks_per_second" \
    -v start_ticks="$start_ticks" -v frames="$frames" -v text_frames="$text_frames" '
    { t[NR] = $1; c[NR] = $2; r[NR] = $3; if ($3 > peak) peak = $3
      if (minute == 0 && $1 >= 60) minute = $3 }
    END {
      seconds = t[NR]; cpu = (c[NR] - start_ticks) / tps
      printf "%-10s %5.0f s  CPU %6.2f %% of a core  RSS at 1 min %6.1f MB, end %6.1f MB (growth %+5.1f MB), peak %6.1f MB  frames %d, with text %d (%.2f/min)\n",
        name, seconds, 100 * cpu / seconds, minute / 1024, r[NR] / 1024, (r[NR] - minute) / 1024,
        peak / 1024, frames, text_frames, 60 * text_frames / seconds
    }'
  stop_all
}

echo "orvanta: $orvanta, $duration s per run"
start_display
for name in "${runs[@]}"; do
  case $name in
    off) run off '{"onboarding_permissions_completed": true, "context_activity_enabled": false}' 7 ;;
    recording) run recording '{"onboarding_permissions_completed": true}' 7 ;;
    text) run text '{"onboarding_permissions_completed": true, "context_visual_enabled": true}' 30 ;;
    *) echo "unknown run $name (off, recording, text)" >&2; exit 2 ;;
  esac
done
