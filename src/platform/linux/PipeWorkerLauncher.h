#pragma once

#include "platform/WorkerLauncher.h"

namespace mivora {

// Starts workers with posix_spawn over O_CLOEXEC pipes, each in its own process group with every
// signal at its default. SIGPIPE is ignored in this program from the first launch on, so a write
// to a worker that has gone fails with EPIPE. A thread per worker copies its standard error to
// the given callable until it ends.
class PipeWorkerLauncher final : public WorkerLauncher {
 public:
  Launched launch(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  ErrorOutput errorOutput) override;
  bool isExecutable(const std::filesystem::path& path) override;
};

}  // namespace mivora
