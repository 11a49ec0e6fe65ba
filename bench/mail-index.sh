#!/usr/bin/env bash
# What reading the mail stores costs: `mivora-probe mail index` (MailIndex::build, then the
# known people) over generated Maildir stores of 20,000 and 150,000 messages and over one
# generated mbox of about 1 GB (Thunderbird's layout), each run on two cores. Prints the build
# time the probe measures, the wall time and the peak memory of the whole probe process.
#
# usage: bench/mail-index.sh [path/to/mivora-probe] [mbox megabytes (0: none)] [Maildir sizes]
# Runs with HOME and the XDG folders in a temporary folder; the real home is never touched.
set -euo pipefail
. "$(dirname "$0")/script-arguments.sh"
check_arguments "" "$@"

probe=${1:-build/bin/mivora-probe}
mbox_megabytes=${2:-1024}
maildir_sizes=${3:-20000 150000}
[ -x "$probe" ] || { echo "no probe at $probe (build it, or pass its path)" >&2; exit 2; }
probe=$(cd "$(dirname "$probe")" && pwd)/$(basename "$probe")

work=$(mktemp -d "${TMPDIR:-/tmp}/mivora-mail-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/isolated-home.sh"
isolate_home "$work"

# generate <home> maildir <count> | generate <home> mbox <megabytes>
generate() {
  python3 - "$@" <<'PYTHON'
import base64, os, random, sys
home, kind, amount = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(36)
first = "Alice Bob Carol Dave Erin Frank Grace Heidi Ivan Judy Mallory Niaj Olivia Peggy".split()
last = "Smith Jones Müller Garcia Chen Novak Rossi Dubois Kowalski Silva".split()
words = ("q3 report budget meeting notes invoice draft review roadmap launch release travel "
         "contract design café résumé offsite hiring plan summary").split()
filler = base64.encodebytes(os.urandom(45 * 40)).decode()

def person():
    f, l = rng.choice(first), rng.choice(last)
    return "%s %s <%s.%s@example.org>" % (f, l, f.lower(), l.lower().replace("ü", "ue"))

def message(n, body_bytes):
    subject = " ".join(rng.choice(words) for _ in range(4))
    day = 1 + n % 28
    headers = ["Return-Path: <bounce-%d@example.org>" % n,
               "Received: from mx%d.example.org by mail.example.org; Tue, %d Mar 2024 10:00:00 +0000" % (n % 9, day),
               "Message-ID: <%d@example.org>" % n,
               "Date: Tue, %d Mar 2024 %02d:%02d:00 +0100" % (day, n % 24, n % 60),
               "From: " + person(),
               "To: " + ", ".join(person() for _ in range(1 + n % 3)),
               "Cc: " + person(),
               "Subject: " + subject,
               "MIME-Version: 1.0",
               "Content-Type: text/plain; charset=utf-8"]
    body = (filler * (body_bytes // len(filler) + 1))[:body_bytes]
    return "\n".join(headers) + "\n\n" + body

if kind == "maildir":
    root = os.path.join(home, "Maildir")
    for n in range(amount):
        folder = os.path.join(root, ".Folder%d" % (n // 5000) if n >= 5000 else "", "cur")
        if n % 5000 == 0:
            for sub in ("cur", "new", "tmp"):
                os.makedirs(os.path.join(os.path.dirname(folder), sub), exist_ok=True)
        with open(os.path.join(folder, "%d.%d.bench:2,S" % (1700000000 + n, n)), "w") as out:
            out.write(message(n, 2000 + (n % 7) * 300))
else:
    folder = os.path.join(home, ".thunderbird", "bench.default", "Mail", "Local Folders")
    os.makedirs(folder, exist_ok=True)
    target = amount * 1024 * 1024
    written, n = 0, 0
    with open(os.path.join(folder, "Inbox"), "w") as out:
        while written < target:
            text = "From - Tue Mar  5 10:00:00 2024\n" + message(n, 40000 + (n % 11) * 4000) + "\n"
            text = text.replace("\nFrom ", "\n>From ")
            out.write(text)
            written += len(text.encode())
            n += 1
PYTHON
}

measure() {  # <label> <home>
  local stats="$work/time.txt"
  taskset -c 0,1 /usr/bin/time -v -o "$stats" "$probe" mail index --home "$2" >"$work/out.json"
  python3 - "$1" "$work/out.json" "$stats" "$(du -sm "$2" | cut -f1)" <<'PYTHON'
import json, re, sys
label, out, stats, megabytes = sys.argv[1], json.load(open(sys.argv[2])), open(sys.argv[3]).read(), sys.argv[4]
peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", stats).group(1)) / 1024
wall = re.search(r"Elapsed \(wall clock\) time.*: (.+)", stats).group(1)
rate = int(megabytes) / (out["buildMs"] / 1000) if out["buildMs"] else 0
print("%-16s %7d messages  build %7.2f s  %6.0f MB/s  wall %s  peak %6.1f MB  %d known people"
      % (label, out["messageCount"], out["buildMs"] / 1000, rate, wall, peak, len(out["knownPeople"])))
PYTHON
}

for count in $maildir_sizes; do
  home="$work/maildir-$count"
  mkdir -p "$home"
  generate "$home" maildir "$count"
  sync; measure "maildir $count" "$home"
  rm -rf "$home"
done
[ "$mbox_megabytes" -gt 0 ] || exit 0
home="$work/mbox"
mkdir -p "$home"
generate "$home" mbox "$mbox_megabytes"
sync; measure "mbox ${mbox_megabytes}MB" "$home"
