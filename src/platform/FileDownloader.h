#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "platform/ProcessWide.h"

namespace mivora {

class FileDownloader;
template <>
std::shared_ptr<FileDownloader> platformDefault<FileDownloader>();

// Why a download failed.
class DownloadError : public std::runtime_error {
 public:
  enum class Kind {
    // The connection or transfer failed, or stalled beyond the idle time-out.
    transfer,
    // The server answered with a status outside 200…299.
    status,
    // The caller asked to stop.
    cancelled,
    // The destination could not be written.
    file,
  };

  DownloadError(Kind kind, const std::string& description, long status = 0)
      : std::runtime_error(description), kind_(kind), status_(status) {}

  Kind kind() const { return kind_; }
  // The server's status for `Kind::status`, else 0.
  long status() const { return status_; }

 private:
  Kind kind_;
  long status_;
};

// Fetches an address (https, file, or http to this machine) into a file, never holding the body
// in memory. Stateless between calls: any number of threads may download at once.
class FileDownloader {
 public:
  // Called with the bytes received so far, once per `Limits::progressStepBytes` received.
  using Progress = std::function<void(std::int64_t bytesReceived)>;

  struct Limits {
    // Time allowed to connect.
    std::chrono::seconds connectTimeout{60};
    // A transfer that receives under one byte per second for this long fails; there is no total
    // time-out, so a large file on a slow but live connection completes.
    std::chrono::seconds idleTimeout{60};
    std::int64_t progressStepBytes = std::int64_t{1} << 20;
  };

  virtual ~FileDownloader() = default;

  // Blocks until `address` is in `destination` (created or replaced). A status outside 2xx,
  // a transfer failure, a stop request or a write failure throws `DownloadError`; then
  // `destination` may hold a partial body, which the caller discards.
  virtual void download(const std::string& address, const std::filesystem::path& destination,
                        const Progress& progress, std::stop_token stop) = 0;

  static std::shared_ptr<FileDownloader> shared() {
    return ProcessWide<FileDownloader>::shared();
  }
  // Tests only: replaces the shared service (nullptr restores the platform's).
  static void setShared(std::shared_ptr<FileDownloader> service) {
    ProcessWide<FileDownloader>::setShared(std::move(service));
  }
};

}  // namespace mivora
