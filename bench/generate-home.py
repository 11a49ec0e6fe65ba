#!/usr/bin/env python3
"""Fills a folder with a generated home of real files for the scale benchmarks.

usage: bench/generate-home.py <home folder> <entries> [--copy]

The files are hard links of the text files this computer already holds (documentation,
headers, Python modules), spread over ~/Documents, ~/Projects, ~/Downloads and ~/Desktop in
folders of 100 files, so a crawl reads real words in real proportions. Hard links keep the
birth time of the file they link; --copy writes each file's first 4 KB anew instead, so every
entry is born now, as on a home that was copied or restored today. The same arguments give the
same tree. Entries counts files and folders.
"""
import argparse
import os
import random
import sys

SOURCES = ["/usr/share/doc", "/usr/include", "/usr/lib/python3", "/usr/share/common-licenses",
           "/usr/share/perl5", "/usr/lib/python3.11"]
KEPT_EXTENSIONS = {".txt", ".md", ".h", ".hpp", ".c", ".cc", ".py", ".pm", ".html", ".json",
                   ".rst", ".csv", ".xml", ".sh", ".css", ".js", ".conf", ".cfg", ".ini", ""}
AREAS = ["Documents", "Projects", "Downloads", "Desktop"]
FILES_PER_FOLDER = 100
COPY_BYTES = 4096


def pool():
    files = []
    for source in SOURCES:
        for folder, _, names in os.walk(source):
            for name in names:
                path = os.path.join(folder, name)
                if os.path.splitext(name)[1].lower() not in KEPT_EXTENSIONS:
                    continue
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                files.append(path)
    files.sort()
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("home")
    parser.add_argument("entries", type=int)
    parser.add_argument("--copy", action="store_true")
    options = parser.parse_args()
    home, entries, copy = options.home, options.entries, options.copy
    files = pool()
    if not files:
        sys.exit("no source files found")
    rng = random.Random(53)
    rng.shuffle(files)
    made = 0
    folder_index = 0
    while made < entries:
        area = AREAS[folder_index % len(AREAS)]
        folder = os.path.join(home, area, "Archive %d" % (folder_index // 50),
                              "Part %d" % folder_index)
        os.makedirs(folder, exist_ok=True)
        made += 1 if folder_index % 50 else 2
        for slot in range(FILES_PER_FOLDER):
            if made >= entries:
                break
            source = files[(folder_index * FILES_PER_FOLDER + slot) % len(files)]
            stem, extension = os.path.splitext(os.path.basename(source))
            target = os.path.join(folder, "%s-%d%s" % (stem, slot, extension))
            if not os.path.exists(target):
                if copy:
                    with open(source, "rb") as original, open(target, "wb") as written:
                        written.write(original.read(COPY_BYTES))
                else:
                    os.link(source, target)
            made += 1
        folder_index += 1
    print("%d entries in %s (%d source files)" % (made, home, len(files)))


if __name__ == "__main__":
    main()
