#pragma once

#include <memory>

namespace mivora {

class FileDownloader;
class LocalAIInstallLock;
class ProcessRunner;

// What the local-AI installers use: the install lock (one for the program, shared by every
// installer, so one install runs at a time), the downloader of models and runtimes, and the
// runner of the installs' tools. The program makes one set (`LiveServices::localAI`); a test
// gives its own. An installer that only reads may be given none.
struct InstallServices {
  std::shared_ptr<LocalAIInstallLock> lock;
  std::shared_ptr<FileDownloader> downloader;
  std::shared_ptr<ProcessRunner> runner;
};

}  // namespace mivora
