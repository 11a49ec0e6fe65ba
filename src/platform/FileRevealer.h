#pragma once

#include <filesystem>
#include <memory>

#include "platform/ProcessWide.h"

namespace mivora {

class FileRevealer;
template <>
std::shared_ptr<FileRevealer> platformDefault<FileRevealer>();

// Shows an item in the file manager, selected in its folder.
class FileRevealer {
 public:
  virtual ~FileRevealer() = default;

  // Main thread; may wait briefly for the file manager. Shows the item selected in its
  // folder, or, when the file manager cannot select, opens the folder that holds it. False
  // when neither happened.
  virtual bool reveal(const std::filesystem::path& item) = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<FileRevealer> shared() { return ProcessWide<FileRevealer>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<FileRevealer> service) {
    ProcessWide<FileRevealer>::setShared(std::move(service));
  }
};

}  // namespace mivora
