#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/localai/ModelInstallStatus.h"
#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaModelInstallProvider.h"
#include "core/localai/VizaModelManifest.h"

namespace mivora {

// Knows from the model manifest which files make up a model and tells whether a model's folder
// holds them all. Holds nothing between calls: the manifest is read anew at every call and the
// model folders are the only state. Any thread.
class VizaModelInstaller : public VizaModelInstallProvider {
 public:
  // The manifest is the given file, else "viza-model-manifest.json" of the resource bundle.
  explicit VizaModelInstaller(std::optional<std::filesystem::path> manifestPath = std::nullopt);

  // Reads and decodes the manifest: `manifestUnavailable` when the bundle has no manifest,
  // `manifestUnreadable` when the file cannot be read, `manifestMalformed` when it does not
  // decode.
  VizaModelResult<ModelManifest> loadManifest() const;

  // Never fails: a missing folder, an unreadable or undecodable manifest and a model the
  // manifest does not list all read as not installed with size 0; otherwise the model is
  // installed when every listed file exists below its folder, and the size is the folder's.
  ModelInstallStatus checkStatus(const VizaModelConfiguration& config) const;

  // `notInstalled` unless `checkStatus` reads installed. Neither digests nor sizes are looked at.
  VizaModelResult<void> verifyInstalled(const VizaModelConfiguration& config) const override;

  // The total size of the regular files below `folder`, hidden ones included; links are not
  // followed, unreadable entries are skipped, and a folder that cannot be read counts 0.
  static std::int64_t calculateDirectorySize(const std::filesystem::path& folder);

  // The installer over the resource bundle's manifest, made on first use.
  static std::shared_ptr<VizaModelInstaller> shared();

 private:
  std::optional<std::filesystem::path> manifestPath_;
};

}  // namespace mivora
