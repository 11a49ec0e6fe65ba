#pragma once

#include <memory>

#include "platform/ApplicationLauncher.h"
#include "platform/FileRevealer.h"

namespace mivora {

// Asks the session's file manager over D-Bus (org.freedesktop.FileManager1.ShowItems) to
// select the item; without a session bus or a file manager that answers in time, opens the
// item's folder with the folder's default application instead.
class FileManagerRevealer final : public FileRevealer {
 public:
  // How long the file manager may take to answer (it may be started for the call).
  static constexpr int kShowItemsTimeoutMs = 1500;

  // `folderOpener` opens the folder when the file manager cannot; the shared launcher when
  // not given.
  explicit FileManagerRevealer(std::shared_ptr<ApplicationLauncher> folderOpener = nullptr);

  bool reveal(const std::filesystem::path& item) override;

 private:
  std::shared_ptr<ApplicationLauncher> folderOpener_;
};

}  // namespace mivora
