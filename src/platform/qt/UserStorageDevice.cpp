#include "platform/qt/UserStorageDevice.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/UserStorage.h"

namespace mivora {

UserStorageDevice::UserStorageDevice(std::string path) : path_(std::move(path)) {}

bool UserStorageDevice::open(OpenMode mode) {
  if ((mode & WriteOnly) != 0) return false;
  const UserStorage::Answer<UserStorage::Status> status = UserStorage::shared()->status(path_);
  if (status.pending()) readFailed_ = true;
  if (!status.value || status.value->kind != UserStorage::Kind::file) {
    setErrorString(QStringLiteral("the file cannot be read"));
    return false;
  }
  size_ = static_cast<qint64>(status.value->size);
  window_.clear();
  // Unbuffered: Qt asks at the device's own position, as of a buffer in memory.
  return QIODevice::open(mode | ReadOnly | Unbuffered);
}

qint64 UserStorageDevice::readData(char* data, qint64 maxSize) {
  const qint64 at = pos();
  const bool inWindow = at >= windowStart_ && at < windowStart_ + window_.size();
  if (!inWindow) {
    const UserStorage::Answer<std::string> bytes = UserStorage::shared()->readAt(
        path_, static_cast<std::uint64_t>(at), static_cast<std::size_t>(kWindowBytes));
    if (!bytes.value) {
      readFailed_ = readFailed_ || bytes.pending();
      setErrorString(QStringLiteral("the file cannot be read"));
      return -1;
    }
    window_ = QByteArray::fromStdString(*bytes.value);
    windowStart_ = at;
    if (window_.isEmpty()) return 0;  // the file's end
  }
  const qint64 count = std::min(maxSize, windowStart_ + window_.size() - at);
  std::memcpy(data, window_.constData() + (at - windowStart_), static_cast<std::size_t>(count));
  return count;
}

}  // namespace mivora
