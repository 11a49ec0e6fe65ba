#include "platform/linux/JudgedCalls.h"

namespace mivora {

void JudgedCalls::Failure::note(const std::filesystem::path& path, int error) {
  if (storage || error == 0) return;
  storage = StorageJudge::failingStorageAt(path.native(), error);
  if (storage) this->error = error;
}

}  // namespace mivora
