#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/Date.h"
#include "platform/ProcessWide.h"

namespace mivora {

class FolderLister;
template <>
std::shared_ptr<FolderLister> platformDefault<FolderLister>();

// The direct entries of one folder, hidden ones included, each described by the entry itself:
// a symbolic link is a link, never what it points to. For readers of other programs' folders
// that must see why a folder could not be listed (the mail stores).
class FolderLister {
 public:
  enum class Kind { folder, regularFile, symbolicLink, other };

  struct Entry {
    std::string name;
    Kind kind = Kind::other;
    std::optional<Date> modified;  // content modification; absent when it could not be read
    std::uint64_t size = 0;        // bytes, for a regular file

    friend bool operator==(const Entry&, const Entry&) = default;
  };

  struct Listing {
    std::vector<Entry> entries;  // in no particular order
    int error = 0;               // the errno that stopped the listing (ENOENT, EACCES, …); 0 when listed
    // Not known now: its storage waits or stopped answering (`error` is not 0 then). Neither
    // there nor gone.
    bool pending = false;
  };

  virtual ~FolderLister() = default;

  // Any thread. The entries of the folder at `path` ("." and ".." left out). A link in the
  // last component is not followed: listing one fails with ENOTDIR. A listing on storage that
  // stopped answering is `pending`, waited for no longer than the storage judge's patience.
  virtual Listing list(const std::string& path) = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<FolderLister> shared() { return ProcessWide<FolderLister>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<FolderLister> service) {
    ProcessWide<FolderLister>::setShared(std::move(service));
  }
};

}  // namespace mivora
