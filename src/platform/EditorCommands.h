#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ProcessWide.h"

namespace mivora {

class EditorCommands;
template <>
std::shared_ptr<EditorCommands> platformDefault<EditorCommands>();

// The code editors' command-line programs: whether one is installed and starting one with an
// argument vector. Never through a shell, so a file name is always one argument.
class EditorCommands {
 public:
  virtual ~EditorCommands() = default;

  // Any thread. Whether an executable of that name is found on $PATH (read at every call).
  virtual bool isInstalled(const std::string& program) = 0;

  // Main thread. Starts argv[0], found on $PATH, with the rest as its arguments, in a session
  // of its own so it outlives the launcher. True when the process started.
  virtual bool start(const std::vector<std::string>& argv) = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<EditorCommands> shared() { return ProcessWide<EditorCommands>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<EditorCommands> service) {
    ProcessWide<EditorCommands>::setShared(std::move(service));
  }
};

}  // namespace mivora
