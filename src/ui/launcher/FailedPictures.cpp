#include "ui/launcher/FailedPictures.h"

#include <sys/stat.h>

namespace mivora {

FailedPictures& FailedPictures::shared() {
  static FailedPictures failures;
  return failures;
}

std::optional<FailedPictures::Version> FailedPictures::versionOf(
    const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return std::nullopt;
  constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
  return Version{file.string(), static_cast<std::uintmax_t>(status.st_size),
                 static_cast<std::int64_t>(status.st_mtim.tv_sec) * kNanosecondsPerSecond +
                     status.st_mtim.tv_nsec};
}

bool FailedPictures::contains(const Version& version) const {
  std::lock_guard lock(mutex_);
  return failed_.contains(version);
}

bool FailedPictures::remember(const Version& version) {
  std::lock_guard lock(mutex_);
  if (!failed_.insert(version).second) return false;
  order_.push_back(version);
  if (order_.size() > kMaxRemembered) {
    failed_.erase(order_.front());
    order_.pop_front();
  }
  return true;
}

}  // namespace mivora
