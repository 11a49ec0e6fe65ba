#include "core/files/PreviewPanel.h"

#include <mutex>

#include "core/files/NullPreviewPanel.h"

namespace mivora {
namespace {

std::mutex panelMutex;
std::shared_ptr<PreviewPanel>& installedPanel() {  // guarded by panelMutex
  static std::shared_ptr<PreviewPanel> panel = std::make_shared<NullPreviewPanel>();
  return panel;
}

}  // namespace

std::shared_ptr<PreviewPanel> PreviewPanel::shared() {
  std::lock_guard lock(panelMutex);
  return installedPanel();
}

void PreviewPanel::setShared(std::shared_ptr<PreviewPanel> panel) {
  std::lock_guard lock(panelMutex);
  installedPanel() = panel ? std::move(panel) : std::make_shared<NullPreviewPanel>();
}

}  // namespace mivora
