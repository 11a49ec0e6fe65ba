#pragma once

// Stand-in until the model installer's own header arrives: only what the install flow's
// header names. Replaced by that header at the merge.

#include <cstdint>
#include <filesystem>

#include "core/localai/VizaModelConfiguration.h"

namespace mivora {

struct ModelInstallStatus {
  bool isInstalled = false;
  std::int64_t diskSizeBytes = 0;
  std::filesystem::path localPath;
  VizaModelConfiguration config = VizaModelConfiguration::compact();
  bool offlineReady = false;
};

}  // namespace mivora
