#pragma once

#include <optional>

#include "core/runtime/Date.h"

namespace mivora {

// What the indexer reads of one directory entry, taken from the entry itself: a symbolic link
// is neither a folder nor a regular file, whatever it points to.
struct FileValues {
  bool isDirectory = false;
  bool isRegularFile = false;
  std::optional<Date> modified;  // content modification
  std::optional<Date> created;   // the birth time; absent where the file system keeps none
  // Linux keeps no "added to its folder" date: the birth time stands in (absent with it), the
  // moment the file was written where it is, by a download, a copy or a restore. Never the
  // inode change time, which a chmod or a rename moves.
  std::optional<Date> added;

  friend bool operator==(const FileValues&, const FileValues&) = default;
};

}  // namespace mivora
