#include "platform/linux/CalendarFileStamp.h"

#include "platform/UserStorage.h"

namespace mivora {

namespace fs = std::filesystem;
namespace {

std::int64_t nanosecondsOf(const std::optional<Date>& date) {
  return date ? std::chrono::duration_cast<std::chrono::nanoseconds>(date->time_since_epoch()).count()
              : 0;
}

}  // namespace

// One look at the file: on storage that answers slowly, each look costs.
std::optional<CalendarFileStamp> CalendarFileStamp::of(const fs::path& path, bool* pending) {
  const UserStorage::Answer<UserStorage::Status> status = UserStorage::shared()->status(path);
  if (pending != nullptr) *pending = status.pending();
  if (!status.value || status.value->kind != UserStorage::Kind::file) return std::nullopt;
  return CalendarFileStamp{.size = static_cast<std::uintmax_t>(status.value->size),
                           .modifiedNanoseconds = nanosecondsOf(status.value->modified),
                           .changedNanoseconds = nanosecondsOf(status.value->changed)};
}

}  // namespace mivora
