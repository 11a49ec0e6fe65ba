#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "platform/FileDownloader.h"

namespace mivora {

// Downloads with libcurl straight into the destination file. Redirects are followed to https
// addresses only; the final status must be 2xx (file addresses have none).
class CurlFileDownloader final : public FileDownloader {
 public:
  explicit CurlFileDownloader(Limits limits = {});

  void download(const std::string& address, const std::filesystem::path& destination,
                const Progress& progress, std::stop_token stop) override;

 private:
  Limits limits_;
};

}  // namespace mivora
