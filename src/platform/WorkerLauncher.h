#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ProcessWide.h"
#include "platform/WorkerProcess.h"

namespace mivora {

class WorkerLauncher;
template <>
std::shared_ptr<WorkerLauncher> platformDefault<WorkerLauncher>();

// Starts long-lived child programs with pipes to their standard streams (the local-AI worker).
// The program gets its arguments as a vector, never through a shell, inherits the environment
// and working folder and no descriptor besides its three standard streams. Any thread.
class WorkerLauncher {
 public:
  // Called on a thread of the launcher's with each chunk the child writes to its standard error.
  using ErrorOutput = std::function<void(std::string_view chunk)>;
  // The started child, or the errno of the failed start.
  using Launched = std::variant<std::unique_ptr<WorkerProcess>, int>;

  virtual ~WorkerLauncher() = default;

  // `program` is a path, never looked up on PATH; `arguments` follow it.
  virtual Launched launch(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments, ErrorOutput errorOutput) = 0;
  // `path` is a regular file (after links) this user may execute.
  virtual bool isExecutable(const std::filesystem::path& path) = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<WorkerLauncher> shared() { return ProcessWide<WorkerLauncher>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<WorkerLauncher> service) {
    ProcessWide<WorkerLauncher>::setShared(std::move(service));
  }
};

}  // namespace mivora
