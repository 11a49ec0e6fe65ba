#!/usr/bin/env bash
# End-to-end search timings: builds a generated home folder (about 50,000 files: notes, PDFs,
# code projects, screenshots, downloads) in a temporary folder, replays a list of queries with
# `orvanta --live-eval` and prints the p50 and p95 of `firstResultMs` (from typing the query to
# the first non-empty list its own search shows; rows left by the query before do not count)
# and of the "paint" stage (milliseconds from the start of a search to its first painted list),
# the paint stage's maximum, and the same for the queries typed in the first 10 s after the
# launcher started (the short prefixes come first, so they meet the launcher right after its
# start).
#
# usage: bench/live-eval.sh [path/to/orvanta] [file count]
# Runs with HOME and the XDG folders in a temporary folder; the real home is never touched.
# Set MIVORA_BENCH_KEEP=1 to keep the folder (its path is printed) for a look at report.json.
# Set MIVORA_BENCH_WORK to a folder kept before to run again over its home and its index (no
# new files are generated; the file count is ignored); MIVORA_BENCH_QUERIES to a file of
# further queries, one per line, typed after the built-in ones.
set -euo pipefail
. "$(dirname "$0")/script-arguments.sh"
check_arguments "" "$@"

orvanta=${1:-build/bin/orvanta}
file_count=${2:-50000}
[ -x "$orvanta" ] || { echo "no orvanta at $orvanta (build it, or pass its path)" >&2; exit 2; }
orvanta=$(cd "$(dirname "$orvanta")" && pwd)/$(basename "$orvanta")

reuse=0
if [ -n "${MIVORA_BENCH_WORK:-}" ]; then
  work=$(cd "$MIVORA_BENCH_WORK" && pwd)
  [ -d "$work/home" ] || { echo "no generated home in $work" >&2; exit 2; }
  reuse=1
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/mivora-live-eval-XXXXXX")
fi
cleanup() {
  if [ "${MIVORA_BENCH_KEEP:-0}" = 1 ] || [ "$reuse" = 1 ]; then
    echo "kept $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

. "$(dirname "$0")/isolated-home.sh"
isolate_home "$work"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

generate() {
python3 - "$HOME" "$file_count" <<'PYTHON'
import os, random, sys, time, zlib, struct

home, total = sys.argv[1], int(sys.argv[2])
rng = random.Random(20261212)
now = time.time()
words = ("alpha budget meeting notes project plan draft final review summary quarterly annual "
         "invoice receipt contract proposal design sketch roadmap launch release migration "
         "database parser server client network cache index search ranking query token "
         "holiday travel flight hotel recipe garden music playlist photo camera tetris puzzle "
         "game engine render shader physics audio video export import backup archive report "
         "analysis metrics dashboard customer vendor payment tax salary insurance medical "
         "school course lecture homework thesis chapter outline letter resume interview").split()

def sentence(n):
    return " ".join(rng.choice(words) for _ in range(n))

def write(path, data, age_days):
    full = os.path.join(home, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    stamp = now - age_days * 86400
    os.utime(full, (stamp, stamp))

def pdf(line):
    objects = ["<< /Type /Catalog /Pages 2 0 R >>",
               "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Resources << /Font "
               "<< /F1 3 0 R >> >> /Contents 5 0 R >>"]
    stream = "BT /F1 12 Tf 20 50 Td (%s) Tj ET" % line
    objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream))
    out, offsets = "%PDF-1.4\n", []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += "%d 0 obj\n%s\nendobj\n" % (i + 1, body)
    xref = len(out)
    out += "xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += "".join("%010d 00000 n \n" % o for o in offsets)
    out += "trailer\n<< /Size %d /Root 1 0 R >>\n" % (len(objects) + 1)
    out += "startxref\n%d\n%%%%EOF\n" % xref
    return out

def png(side):
    raw = b"".join(b"\0" + bytes(rng.randrange(256) for _ in range(side * 3)) for _ in range(side))
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    header = struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))

shares = {"notes": 0.50, "code": 0.30, "pdf": 0.06, "downloads": 0.10, "screenshots": 0.04}
count = {kind: int(total * share) for kind, share in shares.items()}

for i in range(count["notes"]):
    folder = "Documents/%s/%s" % (rng.choice(words), rng.choice(words))
    ext = rng.choice(["txt", "md", "md", "csv"])
    write("%s/%s-%s-%d.%s" % (folder, rng.choice(words), rng.choice(words), i, ext),
          "\n".join(sentence(12) for _ in range(rng.randint(3, 40))), rng.uniform(0, 900))

code_per_project = 100
for p in range(max(1, count["code"] // code_per_project)):
    name = "%s-%s-%d" % (rng.choice(words), rng.choice(words), p)
    root = "Projects/%s" % name
    write(root + "/README.md", "# %s\n\n%s\n" % (name, sentence(30)), rng.uniform(0, 400))
    write(root + "/.git/HEAD", "ref: refs/heads/main\n", 1)
    for f in range(code_per_project - 1):
        module = rng.choice(words)
        ext = rng.choice(["py", "cpp", "h", "js", "ts", "go", "rs"])
        body = "\n".join("def %s_%d(x):\n    return x  # %s" % (rng.choice(words), k, sentence(6))
                         for k in range(rng.randint(2, 30)))
        write("%s/src/%s/%s_%d.%s" % (root, module, module, f, ext), body, rng.uniform(0, 400))

for i in range(count["pdf"]):
    topic = rng.choice(["invoice", "receipt", "contract", "report", "statement", "manual"])
    write("Documents/PDFs/%s/%s-%d.pdf" % (topic, topic, i),
          pdf("%s %s %s" % (topic, sentence(8), i)), rng.uniform(0, 900))

for i in range(count["downloads"]):
    ext = rng.choice(["zip", "txt", "pdf", "csv", "json", "dmg"])
    data = pdf(sentence(10)) if ext == "pdf" else sentence(50)
    write("Downloads/%s-%s-%d.%s" % (rng.choice(words), rng.choice(words), i, ext), data,
          rng.uniform(0, 120))

# Screenshots land on the Desktop, where the crawl also reads the text of (a budget of) images.
image = png(16)
for i in range(count["screenshots"]):
    write("Desktop/Screenshot %d.png" % i, image, rng.uniform(0.01, 300))

# Needles that some of the queries look for.
yesterday = (time.mktime(time.localtime(now - 86400)[:3] + (12, 0, 0, 0, 0, -1)) - now) / -86400
write("Desktop/Screenshot newest.png", image, 0.001)
write("Documents/Reports/weekly-report.txt", "weekly numbers " + sentence(40), yesterday)
write("Projects/tetris/README.md", "# Tetris\n\nFalling blocks.\n", 30)
write("Projects/tetris/package.json", '{"name": "tetris"}\n', 30)
write("Projects/tetris/src/board.js", "function drop(piece) { return piece }\n", 30)
write("Documents/scan-0042.pdf", pdf("Invoice 2041 total due 120 EUR"), 20)
PYTHON
}

generated=$(date +%s.%N)
[ "$reuse" = 1 ] || generate
files=$(find "$HOME" -type f | wc -l)
awk -v a="$generated" -v b="$(date +%s.%N)" -v n="$files" -v r="$reuse" \
  'BEGIN { printf "%s %d files in %.1f s\n", r ? "reused" : "generated", n, b - a }'

# Two-letter prefixes first: they are the costliest lookups, and they then run in the first
# seconds after the launcher started.
cat > "$work/queries.jsonl" <<'QUERIES'
{"id": "prefix-co", "q": "co"}
{"id": "prefix-re", "q": "re"}
{"id": "prefix-pr", "q": "pr"}
{"id": "prefix-de", "q": "de"}
{"id": "prefix-li", "q": "li"}
{"id": "prefix-fi", "q": "fi"}
{"id": "prefix-se", "q": "se"}
{"id": "screenshot", "q": "latest screenshot"}
{"id": "invoice", "q": "invoice pdf"}
{"id": "tetris", "q": "tetris project"}
{"id": "report-yesterday", "q": "report from yesterday"}
{"id": "meeting", "q": "meeting notes"}
{"id": "budget", "q": "budget"}
{"id": "quarterly", "q": "quarterly review"}
{"id": "parser", "q": "parser"}
{"id": "readme", "q": "readme"}
{"id": "contract", "q": "contract pdf"}
{"id": "downloads-zip", "q": "zip in downloads"}
{"id": "last-week", "q": "documents from last week"}
{"id": "shader", "q": "shader code"}
{"id": "travel", "q": "travel hotel"}
{"id": "receipt", "q": "receipt"}
{"id": "csv", "q": "csv files"}
{"id": "thesis", "q": "thesis chapter"}
{"id": "engine", "q": "game engine project"}
{"id": "salary", "q": "salary"}
{"id": "photos", "q": "screenshots from today"}
QUERIES
if [ -n "${MIVORA_BENCH_QUERIES:-}" ]; then
  python3 - "$MIVORA_BENCH_QUERIES" >> "$work/queries.jsonl" <<'PYTHON'
import json, sys
for n, line in enumerate(open(sys.argv[1]), 1):
    if line.strip():
        print(json.dumps({"id": "extra-%d" % n, "q": line.strip()}))
PYTHON
fi

started=$(date +%s.%N)
"$orvanta" --live-eval "$work/queries.jsonl" "$work/report.json" 2> "$work/progress.log" \
  > "$work/stdout.log" || { cat "$work/progress.log" >&2; exit 1; }
awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "evaluation ran %.1f s\n", b - a }'

python3 - "$work/report.json" <<'PYTHON'
import json, math, sys

rows = json.load(open(sys.argv[1]))

# When each query was typed, about: the run waits 2 s after its warm-up, then clears the field
# for 0.3 s before each query; a query ends 1.5 s after its list last changed (its settledMs),
# seen at a poll every 0.1 s.
WARM_UP_MS, EMPTY_PAUSE_MS, SETTLE_MS, POLL_MS, EARLY_MS = 2000, 300, 1500, 100, 10000
offset = WARM_UP_MS
for r in rows:
    offset += EMPTY_PAUSE_MS
    r["startMs"] = offset
    offset += r["settledMs"] + SETTLE_MS + POLL_MS

def percentile(values, p):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(p / 100 * len(ordered)) - 1)]

def line(name, values):
    if not values:
        print("%-14s no values" % name)
        return
    print("%-14s p50 %5d ms   p95 %5d ms   max %5d ms   (%d of %d queries)"
          % (name, percentile(values, 50), percentile(values, 95), max(values), len(values),
             len(rows)))

line("firstResultMs", [r["firstResultMs"] for r in rows if "firstResultMs" in r])
line("paint", [r["stages"]["paint"] for r in rows if "paint" in r["stages"]])
line("settledMs", [r["settledMs"] for r in rows])
line("paint <10 s", [r["stages"]["paint"] for r in rows
                     if "paint" in r["stages"] and r["startMs"] < EARLY_MS])
for r in rows:
    top = r["results"][0]["title"] if r["results"] else "—"
    print("  %-22s at %6.1f s  first %5s  paint %5s  %s"
          % (r["query"], r["startMs"] / 1000, r.get("firstResultMs", "-"),
             r["stages"].get("paint", "-"), top))
PYTHON
