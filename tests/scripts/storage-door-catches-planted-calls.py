#!/usr/bin/python3
"""The storage door's check over the build as it is, and with calls planted outside the door.

  storage-door-catches-planted-calls.py <check> <build folder> <allowed list>

Small files, each making one file-system call in one spelling (an alias, `using namespace`, a
macro pasting the name, a call split over two lines, a C call, a stream, the program's own
reader), and one making each of Qt's reads of a file by its name (each its own symbol), are
compiled with the real compiler and the flags the build gives an ordinary file of the core, of
the panel and of the probe, as files of src/ and of tools/ the allowed list does not name. The check, run over the build's objects and theirs, fails
and names each; a file making only calls that take no path (an open descriptor, a device, data
in memory, a theme's icon name) is not named; and a file the list names whose calls are gone
(its object made from an empty file) is named too.
"""

import concurrent.futures
import json
import pathlib
import shlex
import subprocess
import sys
import tempfile

# Files whose compile flags the planted ones take: a core file, a file of the panel (Qt), a file
# of the probe.
FLAGS_OF = {
    "core": "src/core/sources/TerminalHistoryCapability.cpp",
    "qt": "src/ui/launcher/BoundedPictureReader.cpp",
    "probe": "tools/probe/SourceCommand.cpp",
}

# (name, flags, code, the kind the check names it by)
CORE_FORMS = [
    ("Exists", """#include <filesystem>
#include <string>
bool plantedExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}""", "std::filesystem"),
    ("Stat", """#include <sys/stat.h>
bool plantedStat(const char* path) {
  struct stat values {};
  return ::stat(path, &values) == 0;
}""", "POSIX"),
    ("Getxattr", """#include <sys/xattr.h>
long plantedGetxattr(const char* path, char* into, unsigned long size) {
  return getxattr(path, "user.xdg.tags", into, size);
}""", "POSIX"),
    ("UsingNamespace", """#include <filesystem>
using namespace std::filesystem;
bool plantedUsingNamespace(const path& folder) { return is_directory(folder); }""",
     "std::filesystem"),
    ("OtherAlias", """#include <filesystem>
namespace files = std::filesystem;
unsigned long plantedOtherAlias(const files::path& file) { return files::file_size(file); }""",
     "std::filesystem"),
    ("Relative", """#include <filesystem>
namespace fs = std::filesystem;
fs::path plantedRelative(const fs::path& a, const fs::path& b) { return fs::relative(a, b); }""",
     "std::filesystem"),
    ("Fopen64", """#include <cstdio>
bool plantedFopen64(const char* path) {
  std::FILE* file = fopen64(path, "r");
  if (file) std::fclose(file);
  return file != nullptr;
}""", "POSIX"),
    ("OpenWithFlags", """#include <fcntl.h>
int plantedOpenWithFlags(const char* path, int flags) { return open(path, flags); }""", "POSIX"),
    ("MacroPasted", """#include <sys/stat.h>
#define PLANTED_CALL(prefix) ::prefix##stat
bool plantedMacroPasted(const char* path) {
  struct stat values {};
  return PLANTED_CALL(l)(path, &values) == 0;
}""", "POSIX"),
    ("SplitLines", """#include <filesystem>
bool plantedSplitLines(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::
      exists(file, error);
}""", "std::filesystem"),
    ("Stream", """#include <fstream>
#include <string>
bool plantedStream(const std::string& path) { return std::ifstream(path).good(); }""", "stream"),
    ("Reader", """#include "platform/SafeFileReader.h"
bool plantedReader(const std::string& path) { return mivora::readRegularFile(path, 100).has_value(); }""",
     "reader"),
]

# Qt's readers of a file by its name, each its own symbol: one file holds them all, and each is
# named by its symbol. (name, code, the symbol's start, the kind the check names it by)
QT_FORMS = [
    ("ImageReader", "QImage plantedImageReader(const QString& path) { return QImageReader(path).read(); }",
     "QImageReader::QImageReader(QString const&", "Qt picture"),
    ("Image", "bool plantedImage(const QString& path) { return !QImage(path).isNull(); }",
     "QImage::QImage(QString const&", "Qt picture"),
    ("PixmapLoad", """bool plantedPixmapLoad(const QString& path) {
  QPixmap pixmap;
  return pixmap.load(path);
}""", "QPixmap::load(QString const&", "Qt picture"),
    ("Icon", "bool plantedIcon(const QString& path) { return !QIcon(path).isNull(); }",
     "QIcon::QIcon(QString const&)", "Qt picture"),
    ("MimeTypeForUrl", """QString plantedMimeTypeForUrl(const QString& path) {
  return QMimeDatabase().mimeTypeForUrl(QUrl::fromLocalFile(path)).name();
}""", "QMimeDatabase::mimeTypeForUrl(", "Qt file type"),
    ("FileInfo", "bool plantedFileInfo(const QString& path) { return QFileInfo(path).isDir(); }",
     "QFileInfo::QFileInfo(QString const&)", "Qt file"),
]
QT_INCLUDES = """#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPixmap>
#include <QUrl>
"""

# Calls that take no path: an open descriptor, a device, data in memory, names only.
NO_PATH = """#include <sys/stat.h>
#include <sys/xattr.h>
#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPixmap>
#include <filesystem>
int plantedNoPath(int fd, QByteArray& bytes, const std::filesystem::path& a) {
  struct stat values {};
  char value[16];
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer);
  const QImage image = QImage::fromData(bytes);
  const QIcon themed = QIcon::fromTheme(QStringLiteral("folder"));
  const QIcon drawn(QPixmap::fromImage(image));
  const QString type = QMimeDatabase().mimeTypeForData(bytes).name();
  const auto relative = a.lexically_relative(a.parent_path());
  return ::fstat(fd, &values) + static_cast<int>(fgetxattr(fd, "user.x", value, sizeof value)) +
         reader.read().width() + themed.isNull() + drawn.isNull() + type.size() +
         static_cast<int>(relative.native().size());
}"""

# A file the allowed list names: its object made from an empty file.
EMPTIED = "src/platform/linux/X11WindowManager.cpp"


def compile_command(entry, source, output):
    """The entry's compiler and flags for `source` into `output`, without dependency files."""
    words = entry.get("arguments") or shlex.split(entry["command"])
    command = []
    skip = False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-MT", "-MF", "-MQ"):
            skip = True
            continue
        if word in ("-MD", "-MMD", "-c") or word == entry["file"] or \
                pathlib.Path(entry["directory"], word).resolve() == \
                pathlib.Path(entry["directory"], entry["file"]).resolve():
            continue
        command.append(word)
    return command + ["-c", str(source), "-o", str(output)]


def main(check, build, allowed):
    build = pathlib.Path(build).resolve()
    repository = pathlib.Path(allowed).resolve().parent.parent
    entries = json.loads((build / "compile_commands.json").read_text())
    by_source = {}
    for entry in entries:
        source = pathlib.Path(entry["directory"], entry["file"]).resolve()
        by_source.setdefault(source.relative_to(repository).as_posix()
                             if source.is_relative_to(repository) else str(source), entry)

    clean = subprocess.run([check, str(build), allowed], capture_output=True, text=True)
    if clean.returncode != 0:
        print("the check fails on the build as it is:")
        print(clean.stdout, clean.stderr)
        return 1

    with tempfile.TemporaryDirectory() as scratch_name:
        scratch = pathlib.Path(scratch_name)
        planted = []  # (relative source, flags, code, kind or None)
        for folder in ("src/core/files", "tools/probe"):
            flags = "core" if folder.startswith("src") else "probe"
            planted += [(f"{folder}/Planted{name}.cpp", flags, code, kind)
                        for name, code, kind in CORE_FORMS]
        qt_code = QT_INCLUDES + "\n".join(code for _, code, _, _ in QT_FORMS)
        for folder in ("src/ui/launcher", "tools/probe"):
            planted.append((f"{folder}/PlantedQtReads.cpp", "qt", qt_code, "Qt"))
        planted.append(("src/ui/launcher/PlantedNoPath.cpp", "qt", NO_PATH, None))
        planted.append(("tools/probe/PlantedNoPath.cpp", "qt", NO_PATH, None))

        jobs = []
        new_entries = []
        for relative, flags, code, _ in planted:
            source = scratch / relative
            source.parent.mkdir(parents=True, exist_ok=True)
            source.write_text(code + "\n")
            output = scratch / "objects" / (relative + ".o")
            output.parent.mkdir(parents=True, exist_ok=True)
            entry = by_source[FLAGS_OF[flags]]
            jobs.append((entry["directory"], compile_command(entry, source, output)))
            new_entries.append({"directory": str(scratch), "file": str(source),
                                "output": str(output), "command": "planted"})
        empty = scratch / "empty.cpp"
        empty.write_text("")
        emptied_object = scratch / "objects" / "emptied.o"
        emptied_entry = by_source[EMPTIED]
        jobs.append((by_source[FLAGS_OF["core"]]["directory"],
                     compile_command(by_source[FLAGS_OF["core"]], empty, emptied_object)))

        def run(job):
            folder, command = job
            return subprocess.run(command, cwd=folder, capture_output=True, text=True)

        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            for (folder, command), result in zip(jobs, pool.map(run, jobs)):
                if result.returncode != 0:
                    print("a planted file does not compile:", shlex.join(command))
                    print(result.stderr)
                    return 1

        database = []
        for entry in entries:
            if entry is emptied_entry:
                entry = dict(entry, output=str(emptied_object))
            database.append(entry)
        (scratch / "build").mkdir()
        (scratch / "build" / "compile_commands.json").write_text(
            json.dumps(database + new_entries))
        result = subprocess.run([check, str(scratch / "build"), allowed,
                                 "--root", str(repository), "--root", str(scratch)],
                                capture_output=True, text=True)
        report = result.stdout
        failures = []
        if result.returncode == 0:
            failures.append("the check passed with calls planted outside the door")
        named = [line for line in report.split("\n") if "outside the door" in line]
        for relative, _, _, kind in planted:
            lines = [line for line in named if line.startswith(relative + ":")]
            if kind is None and lines:
                failures.append(f"a call that takes no path is named: {lines}")
            elif kind == "Qt":
                for name, _, symbol, qt_kind in QT_FORMS:
                    if not any(f": {symbol}" in line and f"({qt_kind})" in line for line in lines):
                        failures.append(f"not named: the {name} call of {relative}")
            elif kind is not None and not any(f"({kind})" in line for line in lines):
                failures.append(f"not named: the {kind} call of {relative}")
        if f"{EMPTIED} is allowed but makes no file-system call" not in report:
            failures.append(f"not named: {EMPTIED}, allowed, makes no call any more")
        if failures:
            print(report)
            print("\n".join(failures))
            return 1
        calls = sum(len(QT_FORMS) if p[3] == "Qt" else 1 for p in planted if p[3])
        print(f"the check names each of {calls} planted calls, and no call that takes no path")
        return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
