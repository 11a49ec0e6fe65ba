#pragma once

#include <optional>

#include "core/model/Date.h"

namespace mivora {

// What the indexer reads of one directory entry, taken from the entry itself: a symbolic link
// is neither a folder nor a regular file, whatever it points to.
struct FileValues {
  bool isDirectory = false;
  bool isRegularFile = false;
  std::optional<Date> modified;  // content modification
  std::optional<Date> created;   // absent where the file system keeps no birth time
  // Linux keeps no "added to its folder" date. The inode change time stands in: it moves when
  // the entry is moved, renamed or linked into a folder (and also on permission changes).
  std::optional<Date> added;

  friend bool operator==(const FileValues&, const FileValues&) = default;
};

}  // namespace mivora
