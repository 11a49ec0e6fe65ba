#include "platform/linux/JudgedCalls.h"

#include <unistd.h>

#include <cerrno>

namespace mivora {

void JudgedCalls::Failure::note(const std::filesystem::path& path, int error) {
  if (storage || error == 0) return;
  storage = StorageJudge::failingStorageAt(path.native(), error);
  if (storage) this->error = error;
}

bool JudgedCalls::writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
    StorageJudge::callAnswered();
  }
  return true;
}

}  // namespace mivora
