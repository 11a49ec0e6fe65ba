#!/usr/bin/env bash
# Requests of many words the index lacks: the time of one request of 2,000 characters, of 400
# different four-letter words each one letter off a word of the home's file names, and of a
# pasted English paragraph, beside a short request, each asked alone in its own run of
# `orvanta --live-eval` over a generated home (bench/generate-home.py) of 400 and of 20,000
# entries. Every word without a hit is widened by its near words from the index's vocabulary;
# such a request settles within a few hundred ms of the short one.
#
# Prints, per home and request, its characters, the words its plan looks for, its settled time
# (from typing to the settled answer, from the report), that time beyond the short request's,
# the whole run's time and its number of rows.
#
# usage: bench/many-words.sh [path/to/orvanta] [entries ...]
# Runs with HOME and the XDG folders in a temporary folder; the real home is never touched.
set -euo pipefail
. "$(dirname "$0")/script-arguments.sh"
check_arguments "" "$@"

orvanta=${1:-build/bin/orvanta}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(400 20000)
[ -x "$orvanta" ] || { echo "no orvanta at $orvanta (build it, or pass its path)" >&2; exit 2; }
orvanta=$(cd "$(dirname "$orvanta")" && pwd)/$(basename "$orvanta")

work=$(mktemp -d "${TMPDIR:-/tmp}/mivora-many-words-XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/isolated-home.sh"

printf "%-8s %-10s %6s %8s %10s %9s %7s %5s\n" entries request chars keywords settled +ms run rows
for entries in "${sizes[@]}"; do
  isolate_home "$work/$entries"
  export XDG_RUNTIME_DIR=$work/$entries/runtime
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  python3 "$(dirname "$0")/generate-home.py" "$HOME" "$entries" >&2

  python3 - "$orvanta" "$work/$entries" "$HOME" "$entries" <<'PYTHON'
import json, os, re, subprocess, sys, time

orvanta, work, home, entries = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
CHARACTERS = 2000
SHORT = "budget report"
# Letters that turn a word of a name into a word no file holds.
RARE_LETTERS = "qxzjvkwy"

# Names no time and no relation between things ("before", "until", "while"), so the plan keeps
# each of its words that is not a function word as a word to find.
PARAGRAPH = (
    "The harbour village sits beneath a steep hill where narrow lanes climb between "
    "whitewashed houses with blue shutters and balconies full of geraniums. Fishermen mend "
    "their nets on the quay, gulls circle above the moored boats, and the smell of warm bread"
    " drifts from the bakery across the square, where an old woman sweeps the chapel steps. A"
    " path between stone walls covered with moss and wild thyme leads up to a ruined "
    "windmill, and from its bench the whole bay lies below, silver and blue, dotted with "
    "small islands. The guidebook says the mill ground flour for three centuries, and a storm"
    " once tore off its sails. Sheep graze on the slopes, a shepherd whistles to his dog "
    "somewhere out of sight, and lizards bask on the warm rocks. Down by the water a tavern "
    "serves grilled sardines, olives, tomatoes, goat cheese and jugs of cloudy lemonade under"
    " a vine that shades every table. Sailors argue cheerfully about the weather, and a cat "
    "sleeps on a coil of rope in the doorway. The market stalls sell figs, apricots, almonds,"
    " honey, embroidered linen and painted ceramic bowls, and traders cover their baskets "
    "with canvas on windy days. A little museum holds anchors, faded photographs of sponge "
    "divers, a carved wooden mermaid from the prow of a wrecked schooner and a glass case of "
    "coins found in the shallows. Children race paper boats along the gutters and shriek as "
    "one capsizes, and their grandparents play backgammon in the shade of a plane tree. The "
    "ferry to the mainland leaves from the far end of the harbour, its horn echoing off the "
    "cliffs, and the innkeeper waves goodbye from her balcony as a radio plays an old song "
    "about lighthouses, lost anchors and sailors who never came home. Visitors promise to "
    "return with more patience, lighter suitcases and better walking shoes for the cobbled "
    "lanes. The old lighthouse keeper's cottage at the point is a small gallery of seascapes,"
    " driftwood sculptures and knotted fishing floats in green and amber glass.")


def name_words():
    words = set()
    for folder, folders, names in os.walk(home):
        folders[:] = [f for f in folders if not f.startswith(".")]
        for name in names + folders:
            words.update(re.findall(r"[a-z0-9]+", name.lower()))
    return words


def text_words():
    """Every word of the home's files, each file read once whatever its links."""
    words, read = set(), set()
    for folder, folders, names in os.walk(home):
        folders[:] = [f for f in folders if not f.startswith(".")]
        for name in names:
            path = os.path.join(folder, name)
            status = os.stat(path)
            if (status.st_dev, status.st_ino) in read:
                continue
            read.add((status.st_dev, status.st_ino))
            with open(path, "rb") as text:
                read_text = text.read().decode("utf-8", "replace").lower()
            words.update(re.findall(r"[a-z0-9]+", read_text))
    return words


def near_miss_words():
    """Different four-letter words, each one letter off a word of a file name and held by no
    file, until they fill the characters of a request."""
    names = name_words()
    known = names | text_words()
    stems = sorted(w for w in names if len(w) == 4 and w.isalpha())
    words = []
    for position in (3, 2, 1):
        for letter in RARE_LETTERS:
            for stem in stems:
                word = stem[:position] + letter + stem[position + 1:]
                if word not in known and word not in words:
                    words.append(word)
                if len(" ".join(words + ["word"])) > CHARACTERS:
                    return words
    return words


def ask(query):
    """One run with one request: (settled ms, rows, run seconds, words to find)."""
    queries = os.path.join(work, "queries.jsonl")
    report = os.path.join(work, "report.json")
    with open(queries, "w") as out:
        out.write(json.dumps({"id": "q", "q": query}) + "\n")
    started = time.monotonic()
    subprocess.run([orvanta, "--live-eval", queries, report], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.monotonic() - started
    with open(report) as answer:
        row = json.load(answer)[0]
    rows = len(row.get("results", [])) if row.get("settled", True) else "unsettled"
    return row["settledMs"], rows, seconds, len(row.get("plan", {}).get("keywords", "").split())


ask(SHORT)  # the first run crawls the home; the runs after it find the index made
short = ask(SHORT)
requests = [("short", SHORT), ("near-miss", " ".join(near_miss_words())),
            ("paragraph", PARAGRAPH[:CHARACTERS])]
for name, query in requests:
    settled, rows, seconds, keywords = short if name == "short" else ask(query)
    print("%-8s %-10s %6d %8d %8.0fms %+9.0f %6.1fs %5s" % (
        entries, name, len(query), keywords, settled, settled - short[0], seconds, rows))
    sys.stdout.flush()
PYTHON
done
