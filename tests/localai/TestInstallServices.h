#pragma once

#include <memory>
#include <utility>

#include "core/localai/InstallServices.h"
#include "core/localai/LocalAIInstallLock.h"
#include "platform/linux/CurlFileDownloader.h"
#include "platform/linux/PosixProcessRunner.h"

namespace mivora::localaitest {

// A test's own install services: a lock of its own, the given downloader (else curl's with
// its default limits) and the POSIX process runner.
inline InstallServices testInstallServices(std::shared_ptr<FileDownloader> downloader = nullptr) {
  if (!downloader) downloader = std::make_shared<CurlFileDownloader>();
  return {.lock = std::make_shared<LocalAIInstallLock>(),
          .downloader = std::move(downloader),
          .runner = std::make_shared<PosixProcessRunner>()};
}

}  // namespace mivora::localaitest
