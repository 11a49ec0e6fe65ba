#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace mivora {

// A file's size and modification time, which tell that it changed.
struct CalendarFileStamp {
  std::uintmax_t size = 0;
  std::int64_t modifiedNanoseconds = 0;
  // Its inode's change time too: a file whose access was changed is read again.
  std::int64_t changedNanoseconds = 0;
  friend bool operator==(const CalendarFileStamp&, const CalendarFileStamp&) = default;

  // The stamp of a regular file; none for anything else or what cannot be looked at. `pending`
  // (when given) tells whether none came because the look was not answered (its storage waits,
  // or the look was passed over): the file is then neither gone nor changed.
  static std::optional<CalendarFileStamp> of(const std::filesystem::path& path,
                                             bool* pending = nullptr);
};

}  // namespace mivora
