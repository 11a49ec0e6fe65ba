#!/usr/bin/env bash
# What browsing pictures leaves in the launcher's memory: the real `orvanta` on a virtual X
# display with openbox, over a home holding twenty large pictures of the kinds people keep
# (sequential JPEG photos of 45 MP and progressive ones of 24 MP, 8-bit PNGs and WebPs of
# 30 MP, PNGs of 16 bits a channel of 24 MP, written by tools/make-odd-pictures and
# ImageMagick, flat of colour), whose large previews (Shift+Space) are opened one after the
# other, each closed with Escape once its picture is drawn. Prints the launcher's resident memory
# (VmRSS) before the first preview, once the last one closed and 20 s later, and its peak
# (VmHWM). Then the same for two passes through the pictures with the preview pane on (Ctrl+Y),
# 2 s on each, which decodes their thumbnails.
#
# usage: bench/picture-previews-memory.sh [path/to/orvanta] [previews, default 20]
# Runs with HOME and the XDG folders in a temporary folder; the real home is never touched.
# Needs Xvfb, openbox, xdotool, xwininfo, xev, ImageMagick (convert, import) and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/script-arguments.sh"
check_arguments "" "$@"

orvanta=${1:-build/bin/orvanta}
previews=${2:-20}
settle_seconds=20
[ -x "$orvanta" ] || { echo "no orvanta at $orvanta (build it, or pass its path)" >&2; exit 2; }
orvanta=$(cd "$(dirname "$orvanta")" && pwd)/$(basename "$orvanta")
source_root=$(cd "$here/.." && pwd)

# shellcheck source=../tests/scripts/test-home.sh
. "$source_root/tests/scripts/test-home.sh"
require_tools Xvfb openbox xdotool xwininfo xev convert import
make_test_home picture-memory
# A failure leaves the screen and the launcher's output where it says.
screen_on_failure=${TMPDIR:-/tmp}/picture-previews-memory-failure.png
fail() {
  echo "FAIL: $*" >&2
  import -window root "$screen_on_failure" 2>/dev/null && echo "(the screen: $screen_on_failure)" >&2
  cat "$root/orvanta.log" >&2 2>/dev/null || true
  exit 1
}
mkdir -p "$HOME/Pictures" "$XDG_CONFIG_HOME/mivora"
printf '{"onboarding_permissions_completed": true}\n' >"$XDG_CONFIG_HOME/mivora/defaults.json"

# One picture of each kind, copied under the names the previews go through.
odd=$root/odd
tool=$source_root/tools/make-odd-pictures
/usr/bin/python3 "$tool" "$odd" photo --photo-size 8256x5504
/usr/bin/python3 "$tool" "$odd" progressive-photo --photo-size 6000x4000
/usr/bin/python3 "$tool" "$odd" deep-photo --photo-size 6000x4000
/usr/bin/python3 "$tool" "$odd" webp-photo --photo-size 6336x4752
convert -size 6336x4752 'xc:#5B8FB9' -depth 8 "png24:$odd/flat.png"
kinds=("$odd/photo.jpg" "$odd/flat.png" "$odd/deep-photo.png" "$odd/webp-photo.webp"
       "$odd/progressive-photo.jpg")
names=()
for ((n = 1; n <= previews; n++)); do
  kind=${kinds[$(((n - 1) % ${#kinds[@]}))]}
  name=$(printf 'quayside-%02d.%s' "$n" "${kind##*.}")
  cp "$kind" "$HOME/Pictures/$name"
  names+=("$name")
done

start_display
openbox --config-file "$source_root/tests/fixtures/openbox-rc.xml" \
  --startup "touch $root/openbox-started" >"$root/openbox.log" 2>&1 &
pids+=($!)
wait_until 10 0.05 test -f "$root/openbox-started" || fail "openbox did not start"
watch_desktop

"$orvanta" >"$root/orvanta.log" 2>&1 &
launcher=$!
pids+=($launcher)
wait_for_panel shown || fail "the panel did not appear"

status_kib() { awk -v key="$1:" '$1 == key {print $2}' "/proc/$launcher/status"; }
window_shown() { [ -n "$(xdotool search --onlyvisible --limit 1 --name "^$1\$" 2>/dev/null)" ]; }
window_gone() { ! window_shown "$1"; }
panel_height() {
  local panel
  panel=$(launcher_panel)
  [ -n "$panel" ] || { echo 0; return; }
  xwininfo -id "$panel" | awk '/Height:/ {print $2}'
}
panel_grown() { [ "$(panel_height)" -ge 250 ]; }
# The picture, once drawn, covers the window's middle, where the name and icon shown meanwhile
# leave the background of its corner.
picture_drawn() {
  local window corner inside
  window=$(xdotool search --onlyvisible --limit 1 --name "^$1\$" 2>/dev/null) || return 1
  corner=$(import -window "$window" -crop 1x1+4+4 -format '%[hex:p{0,0}]' info: 2>/dev/null)
  inside=$(import -window "$window" -crop 1x1+200+100 -format '%[hex:p{0,0}]' info: 2>/dev/null)
  [ -n "$inside" ] && [ "$inside" != "$corner" ]
}

# The index of the small home is ready within moments; the panel grows when rows arrive.
nap 1
xdotool type --delay 15 quayside
wait_until 60 0.2 panel_grown || fail "typing showed no pictures"
nap 2
before_kib=$(status_kib VmRSS)
started=$SECONDS
for name in "${names[@]}"; do
  xdotool key shift+space
  wait_until 30 0.1 window_shown "quayside-[0-9]*\\.[a-z]*" ||
    fail "the large preview of $name did not open"
  shown=$(xdotool search --onlyvisible --limit 1 --name '^quayside-' getwindowname 2>/dev/null)
  wait_until 20 0.2 picture_drawn "$shown" || echo "the large preview of $shown showed no picture"
  xdotool key Escape
  wait_until 30 0.1 window_gone "$shown" || fail "Escape did not close the large preview of $shown"
  xdotool key Down
done
after_kib=$(status_kib VmRSS)
echo "$previews large previews in $((SECONDS - started)) s"
nap "$settle_seconds"
settled_kib=$(status_kib VmRSS)
peak_kib=$(status_kib VmHWM)
echo "resident memory: $((before_kib / 1024)) MB before, $((after_kib / 1024)) MB once the last closed, $((settled_kib / 1024)) MB ${settle_seconds} s later (peak $((peak_kib / 1024)) MB)"

# The preview pane's thumbnails: two passes up and down the rows.
xdotool key ctrl+y
pane_before_kib=$settled_kib
for pass in Up Down; do
  for name in "${names[@]}"; do
    xdotool key "$pass"
    nap 2
  done
done
pane_after_kib=$(status_kib VmRSS)
nap "$settle_seconds"
pane_settled_kib=$(status_kib VmRSS)
peak_kib=$(status_kib VmHWM)
echo "preview pane: $((pane_before_kib / 1024)) MB before, $((pane_after_kib / 1024)) MB after two passes, $((pane_settled_kib / 1024)) MB ${settle_seconds} s later (peak $((peak_kib / 1024)) MB)"
