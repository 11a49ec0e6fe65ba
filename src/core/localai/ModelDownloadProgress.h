#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace mivora {

// What a model download reports, in this order: `starting` once; per file `downloading` with
// 0 received, then once per MiB received, then with received = expected = the manifest's size;
// `verifying` before a file's digest is computed; `installed` once, at the end.
struct ModelDownloadProgress {
  enum class Kind { downloading, verifying, starting, installed };

  Kind kind = Kind::starting;
  // The file's manifest path (downloading, verifying).
  std::string file;
  // 1-based position of the file and the number of files of the model (downloading).
  int fileIndex = 0;
  int fileCount = 0;
  std::int64_t bytesReceived = 0;
  // Always the manifest's size of the file.
  std::int64_t bytesExpected = 0;

  static ModelDownloadProgress starting() { return {.kind = Kind::starting}; }
  static ModelDownloadProgress installed() { return {.kind = Kind::installed}; }
  static ModelDownloadProgress verifying(std::string file) {
    return {.kind = Kind::verifying, .file = std::move(file)};
  }
  static ModelDownloadProgress downloading(std::string file, int fileIndex, int fileCount,
                                           std::int64_t bytesReceived,
                                           std::int64_t bytesExpected) {
    return {.kind = Kind::downloading,
            .file = std::move(file),
            .fileIndex = fileIndex,
            .fileCount = fileCount,
            .bytesReceived = bytesReceived,
            .bytesExpected = bytesExpected};
  }

  friend bool operator==(const ModelDownloadProgress&, const ModelDownloadProgress&) = default;
};

// Receives a download's reports; called from the downloading thread. May be empty.
using ModelDownloadProgressHandler = std::function<void(const ModelDownloadProgress&)>;

}  // namespace mivora
