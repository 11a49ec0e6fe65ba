#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

#include "core/localai/InstallServices.h"
#include "core/localai/ModelDownloadProgress.h"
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
  // The manifest is the given file, else "viza-model-manifest.json" of the resource bundle;
  // `downloadModel` goes through `install` (none for an installer that only reads).
  VizaModelInstaller(std::optional<std::filesystem::path> manifestPath, InstallServices install);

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

  // Fetches every file of the model's manifest entry into a staging folder
  // ($TMPDIR/viza-download-<UUID>, always removed), checks each digest, and only when all have
  // passed moves them into the model's folder; returns the status afterwards. Waits for any
  // other install holding the same lock first. Fails with `manifestUnavailable` before any transfer
  // when the entry is missing or unsafe (`checkManifestEntry`), `transferFailed`,
  // `checksumMismatch` (the model's folder untouched), `fileSystemFailed` or `cancelled`.
  // `progress` is called on this thread.
  VizaModelResult<ModelInstallStatus> downloadModel(const VizaModelConfiguration& config,
                                                    const ModelDownloadProgressHandler& progress = {},
                                                    std::stop_token stop = {}) const;

  // Deletes the model's folder with everything in it; a missing folder is no error.
  VizaModelResult<void> removeModel(const VizaModelConfiguration& config) const;

  // The total size of the regular files below `folder`, hidden ones included; links are not
  // followed, unreadable entries are skipped, and a folder that cannot be read counts 0.
  static std::int64_t calculateDirectorySize(const std::filesystem::path& folder);

  // Names a manifest in place of the bundle's for the program's installer; end-to-end tests
  // install a fixture model from local files with it.
  static constexpr std::string_view kManifestVariable = "MIVORA_VIZA_MODEL_MANIFEST";

  // The manifest the program's installer reads: the one the variable above names, else none
  // (the bundle's).
  static std::optional<std::filesystem::path> chosenManifest();

 private:
  std::optional<std::filesystem::path> manifestPath_;
  InstallServices install_;
};

}  // namespace mivora
