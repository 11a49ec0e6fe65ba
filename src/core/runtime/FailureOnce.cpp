#include "core/runtime/FailureOnce.h"

#include "core/runtime/FailureReport.h"

namespace mivora {

bool FailureOnce::note(std::string_view key, std::string_view what) {
  {
    std::lock_guard lock(mutex_);
    if (!told_.emplace(key).second) return false;
  }
  FailureReport::shared().note(component_, what);
  return true;
}

std::string megabytesText(std::uintmax_t bytes) {
  constexpr std::uintmax_t kMegabyte = 1024 * 1024;
  return std::to_string(bytes / kMegabyte + (bytes % kMegabyte != 0 ? 1 : 0)) + " MB";
}

}  // namespace mivora
