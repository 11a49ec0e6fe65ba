#include "core/model/MivoraResources.h"

#include <mutex>
#include <string>
#include <system_error>

#include "core/runtime/Fatal.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

constexpr const char* kBundleMissing = "unable to find bundle named Mivora_Mivora";

std::mutex bundleMutex;
std::optional<MivoraResources::Bundle> locatedBundle;  // guarded by bundleMutex

std::optional<MivoraResources::Bundle> findBesideExecutable() {
  const auto folders = MivoraResources::candidateFolders(paths::executableFolder());
  return MivoraResources::find(folders);
}

}  // namespace

std::optional<std::filesystem::path> MivoraResources::Bundle::url(
    std::string_view name, std::string_view extension, std::string_view subfolder) const {
  std::string fileName(name);
  if (!extension.empty()) {
    fileName += '.';
    fileName += extension;
  }
  std::filesystem::path location = folder_;
  if (!subfolder.empty()) location /= subfolder;
  location /= fileName;
  std::error_code error;
  if (!std::filesystem::is_regular_file(location, error)) return std::nullopt;
  return location;
}

MivoraResources::Bundle MivoraResources::bundle() {
  std::optional<Bundle> found;
  {
    std::lock_guard lock(bundleMutex);
    if (!locatedBundle) locatedBundle = findBesideExecutable();
    found = locatedBundle;
  }
  // Outside the lock: the application's fatal handler ends the program.
  if (!found) fatal(kBundleMissing);
  return *found;
}

std::vector<std::filesystem::path> MivoraResources::candidateFolders(
    const std::filesystem::path& executableFolder) {
  return {executableFolder.parent_path() / "share" / "mivora", executableFolder};
}

std::optional<MivoraResources::Bundle> MivoraResources::find(
    std::span<const std::filesystem::path> folders) {
  for (const auto& folder : folders) {
    const auto candidate = folder / kBundleName;
    std::error_code error;
    if (std::filesystem::is_directory(candidate, error)) return Bundle(candidate);
  }
  return std::nullopt;
}

MivoraResources::Bundle MivoraResources::locate(std::span<const std::filesystem::path> folders) {
  auto found = find(folders);
  if (!found) fatal(kBundleMissing);
  return *std::move(found);
}

void MivoraResources::setBundle(std::optional<Bundle> bundle) {
  std::lock_guard lock(bundleMutex);
  locatedBundle = std::move(bundle);
}

}  // namespace mivora
