#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileValues.h"
#include "platform/ProcessWide.h"

namespace mivora {

class FileEnumerator;
template <>
std::shared_ptr<FileEnumerator> platformDefault<FileEnumerator>();

// Recursive listing of a folder with each entry's values read together with the listing.
// Symbolic links are listed but never followed, hidden entries (names starting with ".") are
// neither listed nor entered, and a folder's descendants can be skipped on request.
class FileEnumerator {
 public:
  struct Entry {
    std::string path;                  // the root's path followed by the entry's relative path
    std::optional<FileValues> values;  // absent when they could not be read
  };

  // One walk below a root, depth first: a folder comes before its contents, and every entry
  // below a folder comes before the next entry outside it. The caller's thread only.
  class Walk {
   public:
    virtual ~Walk() = default;
    // The next entry, valid until the following call; nothing at the end. Folders that cannot
    // be opened or read are passed over.
    virtual const Entry* next() = 0;
    // The folder `next` returned last is not entered.
    virtual void skipDescendants() = 0;
    // Whether the walk so far missed entries for want of resources (open files, memory): a
    // folder it could not open, read to its end or come back to, or an entry whose values it
    // could not read. Folders passed over for their permissions, or because they went away
    // meanwhile, do not count.
    virtual bool incomplete() const { return false; }
    // The folders passed over since the last call because their storage did not answer (a
    // network mount gone away): neither listed nor entered, their contents unknown for now.
    virtual std::vector<std::string> takeWaitingFolders() { return {}; }
  };

  virtual ~FileEnumerator() = default;

  // Any thread. A walk below the folder at `root` (the root itself is not an entry); nothing
  // when the root cannot be opened as a folder, except for want of resources: then an empty,
  // incomplete walk.
  virtual std::unique_ptr<Walk> walk(const std::string& root) = 0;
  // Any thread. The values of the entry at `path` itself (a symbolic link is not followed);
  // nothing when it does not exist or cannot be read.
  virtual std::optional<FileValues> values(std::string_view path) = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<FileEnumerator> shared() { return ProcessWide<FileEnumerator>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<FileEnumerator> service) {
    ProcessWide<FileEnumerator>::setShared(std::move(service));
  }
};

}  // namespace mivora
