#include "ui/launcher/SharingPopover.h"

#include <QApplication>
#include <QCursor>

#include "core/shell/SharingMenu.h"
#include "platform/Pasteboard.h"
#include "platform/StandardApplications.h"
#include "ui/launcher/MenuText.h"

namespace mivora {

SharingPopover::SharingPopover(std::filesystem::path file, QWidget* parent)
    : QMenu(parent), file_(std::move(file)) {
  for (const SharingMenu::Item& item : SharingMenu::kItems) {
    const SharingMenu::Entry entry = item.entry;
    addAction(menuText(item.title), this, [this, entry] {
      SharingMenu::perform(entry, file_, *StandardApplications::shared(), *Pasteboard::shared());
    });
  }
  setAttribute(Qt::WA_DeleteOnClose);
}

bool SharingPopover::present(const std::filesystem::path& file) {
  if (file.empty()) return false;
  auto* menu = new SharingPopover(file, QApplication::activeWindow());
  menu->popup(QCursor::pos());
  return true;
}

}  // namespace mivora
