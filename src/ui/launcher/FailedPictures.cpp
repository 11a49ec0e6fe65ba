#include "ui/launcher/FailedPictures.h"

#include <chrono>

#include "platform/UserStorage.h"

namespace mivora {

FailedPictures& FailedPictures::shared() {
  static FailedPictures failures;
  return failures;
}

std::optional<FailedPictures::Version> FailedPictures::versionOf(
    const std::filesystem::path& file) {
  const UserStorage::Answer<UserStorage::Status> status = UserStorage::shared()->status(file);
  if (!status.value || !status.value->modified) return std::nullopt;
  const auto modified = std::chrono::duration_cast<std::chrono::nanoseconds>(
      status.value->modified->time_since_epoch());
  return Version{file.string(), status.value->size, modified.count()};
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
