// The download half of `VizaModelInstaller`: fetching, checking and installing a model's files,
// and removing a model.
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "core/localai/LocalAIInstallLock.h"
#include "core/localai/ModelManifestCheck.h"
#include "core/localai/StagingFolder.h"
#include "core/localai/VizaModelInstaller.h"
#include "platform/FileDigest.h"
#include "platform/FileDownloader.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

void report(const ModelDownloadProgressHandler& progress, const ModelDownloadProgress& value) {
  if (progress) progress(value);
}

// Into place; across file systems ($TMPDIR on another disk) by a copy.
void moveFile(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (error == std::errc::cross_device_link) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::remove(from);
  } else if (error) {
    throw fs::filesystem_error("cannot move the file", from, to, error);
  }
}

// Fetches and checks one file into the staging folder.
VizaModelResult<void> fetchFile(FileDownloader& downloader, const ModelManifestEntry& entry,
                                std::size_t index,
                                const fs::path& staging,
                                const ModelDownloadProgressHandler& progress,
                                std::stop_token stop) {
  const ModelFileManifestEntry& file = entry.files[index];
  const int position = static_cast<int>(index) + 1;
  const int count = static_cast<int>(entry.files.size());
  const fs::path target = staging / file.path;
  fs::create_directories(target.parent_path());
  report(progress, ModelDownloadProgress::downloading(file.path, position, count, 0,
                                                      file.sizeBytes));
  try {
    downloader.download(
        entry.baseURL + file.path, target,
        [&](std::int64_t received) {
          report(progress, ModelDownloadProgress::downloading(file.path, position, count,
                                                              received, file.sizeBytes));
        },
        stop);
  } catch (const DownloadError& error) {
    if (error.kind() == DownloadError::Kind::cancelled) return VizaModelError::cancelled();
    return VizaModelError::transferFailed(file.path, error.what());
  }
  report(progress, ModelDownloadProgress::downloading(file.path, position, count,
                                                      file.sizeBytes, file.sizeBytes));
  if (file.sha256) {
    report(progress, ModelDownloadProgress::verifying(file.path));
    if (sha256HexOfFile(target) != *file.sha256) {
      return VizaModelError::checksumMismatch(file.path);
    }
  }
  return {};
}

void installFiles(const ModelManifestEntry& entry, const fs::path& staging,
                  const fs::path& folder) {
  fs::create_directories(folder);
  for (const ModelFileManifestEntry& file : entry.files) {
    const fs::path destination = folder / file.path;
    fs::create_directories(destination.parent_path());
    if (fs::exists(fs::symlink_status(destination))) fs::remove_all(destination);
    moveFile(staging / file.path, destination);
  }
}

}  // namespace

VizaModelResult<ModelInstallStatus> VizaModelInstaller::downloadModel(
    const VizaModelConfiguration& config, const ModelDownloadProgressHandler& progress,
    std::stop_token stop) const {
  const auto manifest = loadManifest();
  if (!manifest) return manifest.error();
  const ModelManifestEntry* entry = manifest.value().entry(config);
  if (entry == nullptr) return VizaModelError::manifestUnavailable();
  if (const auto checked = checkManifestEntry(*entry); !checked) return checked.error();

  const auto hold = install_.lock->acquire(stop);
  if (!hold) return VizaModelError::cancelled();
  report(progress, ModelDownloadProgress::starting());
  try {
    const auto staging = StagingFolder::forDownload();
    for (std::size_t index = 0; index < entry->files.size(); ++index) {
      const auto fetched =
          fetchFile(*install_.downloader, *entry, index, staging.path(), progress, stop);
      if (!fetched) return fetched.error();
    }
    installFiles(*entry, staging.path(), config.localPath);
  } catch (const std::system_error& error) {
    return VizaModelError::fileSystemFailed(error.what());
  }
  report(progress, ModelDownloadProgress::installed());
  return checkStatus(config);
}

VizaModelResult<void> VizaModelInstaller::removeModel(const VizaModelConfiguration& config) const {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(config.localPath, error))) return {};
  fs::remove_all(config.localPath, error);
  if (error) return VizaModelError::fileSystemFailed(config.localPath.string() + ": " + error.message());
  return {};
}

}  // namespace mivora
