#include "core/localai/ModelManifestCheck.h"

#include <array>
#include <string>

namespace mivora {

bool isAllowedModelAddress(std::string_view address) {
  if (address.starts_with("https://") || address.starts_with("file:///")) return true;
  static constexpr std::array<std::string_view, 3> kLoopbackHosts = {"127.0.0.1", "[::1]",
                                                                     "localhost"};
  if (!address.starts_with("http://")) return false;
  std::string_view rest = address.substr(7);
  const auto hostEnd =
      rest.starts_with('[') ? rest.find(']') + 1 : rest.find_first_of(":/?#");
  const auto host = rest.substr(0, hostEnd);
  for (const auto loopback : kLoopbackHosts) {
    if (host == loopback) return true;
  }
  return false;
}

VizaModelResult<void> checkManifestEntry(const ModelManifestEntry& entry) {
  for (const ModelFileManifestEntry& file : entry.files) {
    const bool safe = file.sha256.has_value() && file.sizeBytes >= 0 &&
                      isModelRelativePath(file.path) &&
                      isAllowedModelAddress(entry.baseURL + file.path);
    if (!safe) return VizaModelError::manifestUnavailable();
  }
  return {};
}

}  // namespace mivora
