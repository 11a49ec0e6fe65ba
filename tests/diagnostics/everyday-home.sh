# shellcheck shell=bash
# Sourced by everyday-requests.sh: makes the everyday home in $root (see there) with real
# programs, and $root/environment, the zone it was made in, which the requests are asked in.
# The launcher records the clipboard copies on a virtual display, stopped again at the end.

require_tools khal mutt xclip xdotool Xvfb desktop-file-install script python3
mkdir -p "$XDG_CONFIG_HOME/mivora" "$root/share/applications"
printf '{"onboarding_permissions_completed": true}\n' >"$XDG_CONFIG_HOME/mivora/defaults.json"

# The clock reads 11:xx, so that nothing below crosses midnight; the parts ask in the same zone.
clock_reads 11
printf 'export TZ=%q\n' "$TZ" >"$root/environment"
use_home_environment
now=$(date +%s)
# file <path> <days ago> [contents]: as file_at (test-home.sh) does, a file (its name when no
# contents are given) with that modification time and its folders made; write_files writes all
# the files named so far in one interpreter instead of a mkdir and a touch for each.
files=()
file() { files+=("$1" $((now - $2 * 86400)) "${3:-${1##*/}}"); }
write_files() {
  /usr/bin/python3 - "${files[@]}" <<'PY' || fail "the home's files could not be written"
import os, sys
named = sys.argv[1:]
for index in range(0, len(named), 3):
    path, modified, contents = named[index], int(named[index + 1]), named[index + 2]
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(contents + "\n")
    os.utime(path, ns=(os.stat(path).st_atime_ns, modified * 10**9))
PY
  files=()
}

# --- Files, folders and a project.
docs=$HOME/Documents
file "$docs/quarterly-report.pdf" 3 "%PDF-1.4"
file "$docs/team-budget.ods" 10 "PK"
file "$docs/expenses-march.xlsx" 12 "PK"
file "$docs/guest-list.csv" 40 "name,table"
file "$docs/product-launch.odp" 5 "PK"
file "$docs/Talks/conference-keynote.pptx" 20 "PK"
file "$docs/cover-letter.docx" 30 "PK"
file "$docs/lease-agreement.pdf" 200 "%PDF-1.4"
file "$docs/Tax Returns/2025-return.pdf" 60 "%PDF-1.4"
file "$docs/tax-returns-checklist.md" 2 "What to gather for the tax returns"
file "$docs/Recipes/sourdough.md" 15 "Sourdough starter: flour, water, patience"
file "$docs/road-trip playlist.txt" 8 "Songs for the drive"
file "$HOME/Pictures/holiday-beach.jpg" 25 "JPEG"
file "$HOME/Pictures/Screenshots/Screenshot from 2026-03-02 10-15-00.png" 4 "PNG"
file "$HOME/Downloads/invoice-4471.pdf" 1 "%PDF-1.4"
file "$HOME/Downloads/fonts-bundle.zip" 6 "PK"
project=$HOME/Projects/weather-station
mkdir -p "$project/.git"
printf 'ref: refs/heads/main\n' >"$project/.git/HEAD"
file "$project/README.md" 9 "Weather station: reads the sensors and draws the charts"
file "$project/src/sensors.py" 2 "def read_humidity(pin):
    return 0.0"
file "$project/src/charts.py" 2 "def draw_temperature_chart(readings):
    pass"
write_files

# --- Applications: entries installed the way packages install theirs.
entry() {  # entry <id> <Name> <Exec> [GenericName] [Keywords]
  printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n' "$2" "$3" >"$root/$1.desktop"
  [ -z "${4:-}" ] || printf 'GenericName=%s\n' "$4" >>"$root/$1.desktop"
  [ -z "${5:-}" ] || printf 'Keywords=%s\n' "$5" >>"$root/$1.desktop"
  desktop-file-install --dir="$root/share/applications" "$root/$1.desktop" ||
    fail "desktop-file-install refused $1"
}
entry firefox "Firefox" "firefox %u" "Web Browser" "Internet;WWW;"
entry org.gnome.Calculator "Calculator" "gnome-calculator" "" "math;arithmetic;"
entry org.gnome.TextEditor "Text Editor" "gnome-text-editor %U" "" "text;plain;"
entry xterm "XTerm" "xterm" "Terminal" "shell;prompt;command;"
entry org.kde.kate "Kate" "kate %U" "Advanced Text Editor" "notes;code;"
entry org.gnome.Weather "Weather" "gnome-weather" "" "forecast;temperature;"

# --- Calendar: khal writes the events, gathered into Evolution's one calendar file.
vdir=$root/khal/personal
khal_calendar personal "$vdir"
day() { date -d "@$((now + $1 * 86400))" '+%Y-%m-%d'; }
# khal's own command line (`khal new`) once per event, all in one interpreter: each start of
# khal costs about half a second of processor time in imports. The dentist's check-up on the
# coming Friday is that day's first event, whichever day the Friday is. The piano lesson is
# on a day ahead that is neither tomorrow nor that Friday (two days on, else four), named by
# its weekday in the request "next <weekday>".
ahead=2
[ "$(date -d "@$((now + ahead * 86400))" '+%u')" = 5 ] && ahead=4
date -d "@$((now + ahead * 86400))" '+%A' | tr '[:upper:]' '[:lower:]' >"$root/ahead-weekday"
/usr/bin/python3 - "$root/khal.conf" "$khal_name" \
  "$(day 1) 09:30" 10:15 "Dentist" \
  "$(day 0) 16:00" 17:00 "Quarterly planning with Priya" \
  "$(day 3) 18:30" 19:30 "Yoga class" \
  "$(day -2) 12:00" 13:00 "Lunch with Tom" \
  "$(date -d 'next friday' '+%Y-%m-%d') 08:00" 08:30 "Dentist" \
  "$(day "$ahead") 07:30" 08:15 "Piano lesson" \
  >/dev/null <<'PY' || fail "khal could not add the events"
import sys
from khal.cli import main_khal
config, calendar, *events = sys.argv[1:]
for start in range(0, len(events), 3):
    main_khal.main(["-c", config, "new", "-a", calendar, *events[start:start + 3]],
                   prog_name="khal", standalone_mode=False)
PY
evolution=$XDG_DATA_HOME/evolution/calendar/system
mkdir -p "$evolution"
# One calendar: each event file's events and the time zones they name (each zone once), in
# the order of the file names, with the line ends of iCalendar.
(export LC_ALL=C
 awk '
  { sub(/\r$/, "") }
  $0 == "BEGIN:VEVENT" || $0 == "BEGIN:VTIMEZONE" { name = substr($0, 7); block = $0; lines = 1; next }
  name != "" {
    block = block "\r\n" $0
    if (++lines == 2) id = $0
    if ($0 != "END:" name) next
    if (name == "VEVENT") events = events block "\r\n"
    else if (!(id in seen)) { seen[id] = 1; zones = zones block "\r\n" }
    name = ""
  }
  END {
    printf "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//khal//NONSGML khal//EN\r\n%s%sEND:VCALENDAR\r\n", zones, events
  }' "$vdir"/*.ics >"$evolution/calendar.ics")

# --- Mail: mutt "sends" (sendmail is /bin/true) and keeps its copies in ~/Maildir.
write_muttrc "$root/muttrc"
send() {  # send <from> <subject> <to> [attachment]
  local attach=()
  [ -z "${4:-}" ] || attach=(-a "$4" --)
  echo "Hello," | mutt -n -F "$root/muttrc" -e "set from=\"$1\"" -s "$2" "${attach[@]}" "$3" ||
    fail "mutt could not send \"$2\""
}
send "Travel Desk <travel@example.org>" "Flight booking confirmation" me@example.org
send "Bob Jones <bob@example.org>" "Dinner on Saturday" me@example.org
send "Accounts <billing@example.org>" "Invoice 4471 for March" me@example.org \
  "$HOME/Downloads/invoice-4471.pdf"
[ -d "$HOME/Maildir/cur" ] || fail "mutt wrote no Maildir"

# --- Shell history: commands typed into an interactive bash.
cat >"$HOME/.bashrc" <<'BASHRC'
HISTFILE=$HOME/.bash_history
HISTTIMEFORMAT='%F %T '
PS1='$ '
BASHRC
printf '%s\n' "tar -czf photos-backup.tar.gz Pictures" "du -sh Downloads" exit >"$root/typed"
(cd "$HOME" && timeout 30 script -qec bash /dev/null <"$root/typed" >"$root/bash.log" 2>&1) ||
  fail "bash did not finish: $(cat "$root/bash.log")"

# --- Clipboard: the launcher runs on a virtual display and records what xclip copies. It looks
# at the clipboard every 50 ms here instead of every 0.8 s (a variable for tests of the running
# program), and writes each copy it keeps to its records store.
start_display 1024x768
MIVORA_CLIPBOARD_POLL_INTERVAL_MS=50 "$orvanta" >"$root/orvanta.log" 2>&1 &
launcher=$!
pids+=("$launcher")
# It watches the clipboard from the moment its panel shows.
wait_for_panel shown || fail "the launcher showed no panel: $(cat "$root/orvanta.log")"
kept() { "$probe" source clipboard clipboard 2>/dev/null | grep -F "\"title\": \"$1\"" >/dev/null; }
# copy <text>: xclip copies it, and the next copy waits until the launcher has kept this one: a
# newer copy made while the launcher still takes one in wins over it, as the clipboard holds
# only its newest copy. The newest copy is what "what I copied today" asks for.
copy() {
  printf '%s' "$1" | xclip -selection clipboard
  wait_until 30 0.1 kept "$1" ||
    fail "the launcher did not keep the copy \"$1\" within 30 s: $(cat "$root/orvanta.log")"
}
for text in "https://weather.example.org/forecast/berlin" "maria.lopez@example.com" \
  "+49 30 1234 5678" "221B Baker Street, London NW1 6XE" "/usr/share/fonts/truetype" \
  "1874.25" "git log --oneline --since=yesterday" "Remember to water the plants"; do
  copy "$text"
done
kill "$launcher"
wait "$launcher" 2>/dev/null || true
stop_processes
