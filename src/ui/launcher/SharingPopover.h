#pragma once

#include <QMenu>

#include <filesystem>

namespace mivora {

// The share menu of a file result, shown under the pointer over the launcher. A popup: the
// launcher keeps the focus while it shows.
class SharingPopover : public QMenu {
 public:
  explicit SharingPopover(std::filesystem::path file, QWidget* parent = nullptr);

  // Shows the menu for the file; false when there is no file to share.
  static bool present(const std::filesystem::path& file);

 private:
  std::filesystem::path file_;
};

}  // namespace mivora
