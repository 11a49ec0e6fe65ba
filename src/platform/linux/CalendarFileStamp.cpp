#include "platform/linux/CalendarFileStamp.h"

#include <sys/stat.h>

namespace mivora {

namespace fs = std::filesystem;

// One look at the file: on storage that answers slowly, each look costs.
std::optional<CalendarFileStamp> CalendarFileStamp::of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return CalendarFileStamp{
      .size = static_cast<std::uintmax_t>(info.st_size),
      .modifiedNanoseconds =
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
      .changedNanoseconds =
          static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
}

}  // namespace mivora
