#!/usr/bin/env bash
# The storage door's check over a copy of the sources, as they are, with calls planted outside
# the door: a std::filesystem call, a POSIX call, a Qt call and a read through the program's
# own reader, each in a file the allowed list does not name. The check fails and names each;
# and a file the list names that no longer calls the file system is named too.
set -euo pipefail
check=$1 sources=$2 allowed=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$sources" "$scratch/src"

if ! "$check" "$scratch/src" "$allowed" >"$scratch/clean.txt"; then
  echo "the check fails on the sources as they are:"; cat "$scratch/clean.txt"; exit 1
fi

cat >"$scratch/src/core/files/PlantedExists.cpp" <<'CPP'
#include <filesystem>
bool plantedExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);  // a row's path, asked directly
}
CPP
cat >"$scratch/src/core/store/PlantedStat.cpp" <<'CPP'
#include <sys/stat.h>
bool plantedStat(const char* path) {
  struct stat values {};
  return ::stat(path, &values) == 0;
}
CPP
cat >"$scratch/src/ui/PlantedInfo.cpp" <<'CPP'
#include <QFileInfo>
bool plantedInfo(const QString& path) { return QFileInfo(path).isDir(); }
CPP
cat >"$scratch/src/core/intelligence/PlantedRead.cpp" <<'CPP'
#include "platform/SafeFileReader.h"
auto plantedRead(const std::string& path) { return mivora::readRegularFile(path, 100); }
CPP
# A file the list names, with its calls gone.
: >"$scratch/src/platform/linux/X11WindowManager.cpp"

if "$check" "$scratch/src" "$allowed" >"$scratch/planted.txt"; then
  echo "the check passed with calls planted outside the door:"; cat "$scratch/planted.txt"; exit 1
fi
status=0
for expected in "src/core/files/PlantedExists.cpp:4: std::filesystem::exists" \
                "src/core/store/PlantedStat.cpp:4: ::stat(" \
                "src/ui/PlantedInfo.cpp:2: QFileInfo" \
                "src/core/intelligence/PlantedRead.cpp:2: readRegularFile" \
                "src/platform/linux/X11WindowManager.cpp is allowed but makes no file-system call"; do
  if ! grep -qF "$expected" "$scratch/planted.txt"; then
    echo "not named: $expected"; status=1
  fi
done
[ "$status" -eq 0 ] || cat "$scratch/planted.txt"
exit "$status"
