#include "ui/launcher/FolderChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace mivora {

std::optional<std::filesystem::path> chooseFolder(
    const ResultActionExecutor::FolderRequest& request) {
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.message),
                     QDir::homePath());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // A desktop's own dialog is not one of our windows, and the launcher would hide under it.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.acceptLabel));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.front().toStdString());
}

}  // namespace mivora
