#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

// What one folder holds, as a look without a watch sees it: each entry's kind, size and
// modification time, which tell that it came, went or changed. Symbolic links are not followed.
class FolderListing {
 public:
  struct Entry {
    bool isFolder = false;  // a folder itself, not a link to one
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // The folder as it is now; none when it cannot be listed (gone, not a folder, no access).
  static std::optional<FolderListing> of(const std::string& folder);

  // The names that came, went or changed since `earlier`, by name.
  std::vector<std::string> changedSince(const FolderListing& earlier) const;
  const std::map<std::string, Entry>& entries() const { return entries_; }

 private:
  std::map<std::string, Entry> entries_;
};

}  // namespace mivora
