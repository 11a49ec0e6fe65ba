#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>

namespace mivora {

// Pictures that could not be decoded (beyond the pixel budget, damaged, refused by the image
// library), remembered by path, size and modification time: a picture is tried once per
// version of the file, not again at every selection, and again once it changes. The oldest
// are forgotten first. Any thread.
class FailedPictures {
 public:
  static constexpr std::size_t kMaxRemembered = 4096;

  // One version of a file.
  struct Version {
    std::string path;
    std::uintmax_t bytes = 0;
    std::int64_t modifiedNanoseconds = 0;

    friend auto operator<=>(const Version&, const Version&) = default;
  };

  // The process's list, which the thumbnails and the large preview share.
  static FailedPictures& shared();

  // The file's version as it is now; nothing when it cannot be looked at.
  static std::optional<Version> versionOf(const std::filesystem::path& file);

  bool contains(const Version& version) const;
  // Remembers the version; false when it was remembered already.
  bool remember(const Version& version);

 private:
  mutable std::mutex mutex_;
  std::set<Version> failed_;   // guarded by mutex_
  std::deque<Version> order_;  // guarded by mutex_; oldest first
};

}  // namespace mivora
