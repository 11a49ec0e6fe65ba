#include "core/localai/VizaModelInstaller.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "core/localai/VizaModelError.h"
#include "core/model/MivoraResources.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kManifestName = "viza-model-manifest";
constexpr std::string_view kManifestExtension = "json";

VizaModelResult<std::string> readManifestFile(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    return VizaModelError::manifestUnreadable(file.string() + ": " +
                                              std::generic_category().message(errno));
  }
  std::ostringstream contents;
  contents << stream.rdbuf();
  if (stream.bad()) return VizaModelError::manifestUnreadable(file.string() + ": read failed");
  return std::move(contents).str();
}

bool somethingAt(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

bool holdsEveryFile(const fs::path& folder, const ModelManifestEntry& entry) {
  for (const ModelFileManifestEntry& file : entry.files) {
    if (!isModelRelativePath(file.path) || !somethingAt(folder / file.path)) return false;
  }
  return true;
}

}  // namespace

VizaModelInstaller::VizaModelInstaller(std::optional<fs::path> manifestPath,
                                       InstallServices install)
    : manifestPath_(std::move(manifestPath)), install_(std::move(install)) {}

VizaModelResult<ModelManifest> VizaModelInstaller::loadManifest() const {
  std::optional<fs::path> file = manifestPath_;
  if (!file) file = MivoraResources::bundle().url(kManifestName, kManifestExtension);
  if (!file) return VizaModelError::manifestUnavailable();
  const auto text = readManifestFile(*file);
  if (!text) return text.error();
  return ModelManifest::decode(text.value());
}

ModelInstallStatus VizaModelInstaller::checkStatus(const VizaModelConfiguration& config) const {
  const fs::path& folder = config.localPath;
  ModelInstallStatus status{.localPath = folder, .config = config};
  if (!somethingAt(folder)) return status;
  const auto manifest = loadManifest();
  if (!manifest) return status;
  const ModelManifestEntry* entry = manifest.value().entry(config);
  if (!entry) return status;
  status.isInstalled = holdsEveryFile(folder, *entry);
  status.offlineReady = status.isInstalled;
  status.diskSizeBytes = calculateDirectorySize(folder);
  return status;
}

VizaModelResult<void> VizaModelInstaller::verifyInstalled(
    const VizaModelConfiguration& config) const {
  if (!checkStatus(config).offlineReady) return VizaModelError::notInstalled(config);
  return {};
}

std::int64_t VizaModelInstaller::calculateDirectorySize(const fs::path& folder) {
  std::int64_t total = 0;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                      error);
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    std::error_code entryError;
    if (!it->is_regular_file(entryError) || it->is_symlink(entryError)) continue;
    const auto size = it->file_size(entryError);
    if (!entryError) total += static_cast<std::int64_t>(size);
  }
  return total;
}

std::optional<fs::path> VizaModelInstaller::chosenManifest() {
  const char* chosen = std::getenv(std::string(kManifestVariable).c_str());
  if (chosen == nullptr || *chosen == '\0') return std::nullopt;
  return fs::path(chosen);
}

}  // namespace mivora
