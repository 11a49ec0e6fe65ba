#!/usr/bin/env bash
# Whether two builds index the same text of real documents made by real programs: LibreOffice
# turns licence texts and HTML manuals of this computer into PDF, Word and RTF documents, groff
# and ps2pdf turn manual pages into PDF; each probe crawls the same home into an index of its
# own, and the text each index keeps of each document is compared. Prints the documents whose
# text differs (none, when the builds read alike) and what each build's crawl cost.
#
# usage: bench/compare-document-text.sh <old mivora-probe> <new mivora-probe> [documents]
# documents: how many sources of each kind to convert (default 12). Needs soffice
# (libreoffice-writer-nogui), groff and ps2pdf (ghostscript); without them it says so and ends
# with status 77. Runs with HOME and the XDG folders in a temporary folder.
set -euo pipefail
. "$(dirname "$0")/script-arguments.sh"
check_arguments "" "$@"

[ $# -ge 2 ] || { echo "usage: $0 <old mivora-probe> <new mivora-probe> [documents]" >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "$2")
count=${3:-12}
for tool in soffice groff ps2pdf; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
bench=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/mivora-document-text-XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$bench/isolated-home.sh"
isolate_home "$work"
mkdir -p "$HOME/Documents" "$work/sources"

# The sources: licence texts, HTML manuals, manual pages.
mapfile -t licences < <(find /usr/share/common-licenses -maxdepth 1 -type f | sort | head -n "$count")
mapfile -t manuals < <(find /usr/share/doc -name '*.html' -size +4k | sort | head -n "$count")
mapfile -t pages < <(find /usr/share/man/man1 -name '*.1.gz' | sort | head -n "$count")
for source in "${licences[@]}" "${manuals[@]}"; do
  cp "$source" "$work/sources/$(basename "$(dirname "$source")")-$(basename "$source")"
done
for format in pdf docx rtf; do
  soffice --headless --convert-to "$format" --outdir "$HOME/Documents/$format" \
    "$work/sources"/* >/dev/null 2>&1 || true
done
mkdir -p "$HOME/Documents/man"
for page in "${pages[@]}"; do
  name=$(basename "$page" .1.gz)
  zcat "$page" | groff -man -Tps 2>/dev/null | ps2pdf - "$HOME/Documents/man/$name.pdf" 2>/dev/null || true
done
documents=$(find "$HOME/Documents" -type f | wc -l)

# Each build's crawl into its own index; its cost as the probe tells it.
crawl() {
  local probe=$1 index=$2
  /usr/bin/time -f '%e s wall, %U s user, %S s system, %M KB peak (children included)' \
    "$probe" index crawl --home "$HOME" --db "$index" >"$index.json" 2>"$index.time"
  echo "$probe: $(tail -1 "$index.time")"
}
crawl "$old" "$work/old.sqlite"
crawl "$new" "$work/new.sqlite"

python3 - "$work/old.sqlite" "$work/new.sqlite" "$HOME" "$documents" <<'PYTHON'
import sqlite3, sys
def texts(path):
    db = sqlite3.connect(path)
    rows = db.execute("SELECT f.path, t.content FROM files f JOIN files_fts t ON t.rowid = f.id "
                      "WHERE f.is_dir = 0")
    return {path: content for path, content in rows}
old, new = texts(sys.argv[1]), texts(sys.argv[2])
home = sys.argv[3]
differ = sorted(path for path in old.keys() | new.keys() if old.get(path) != new.get(path))
read = sum(1 for path, content in new.items() if content)
print("%s documents, %d with text in the new index; %d differ" % (sys.argv[4], read, len(differ)))
for path in differ:
    print("  differs: %s (old %d characters, new %d)" % (path[len(home) + 1:],
          len(old.get(path) or ""), len(new.get(path) or "")))
sys.exit(1 if differ else 0)
PYTHON
