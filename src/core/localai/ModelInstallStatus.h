#pragma once

#include <cstdint>
#include <filesystem>

#include "core/localai/VizaModelConfiguration.h"

namespace mivora {

// Whether a model is completely installed, and how much its folder holds (every file below it,
// listed in the manifest or not). `offlineReady` always equals `isInstalled`.
struct ModelInstallStatus {
  bool isInstalled = false;
  std::int64_t diskSizeBytes = 0;
  std::filesystem::path localPath;
  VizaModelConfiguration config;
  bool offlineReady = false;

  friend bool operator==(const ModelInstallStatus&, const ModelInstallStatus&) = default;
};

}  // namespace mivora
