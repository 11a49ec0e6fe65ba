#include "core/files/QuickLookPreviewManager.h"

namespace mivora {

QuickLookPreviewManager& QuickLookPreviewManager::shared() {
  static QuickLookPreviewManager manager;
  return manager;
}

QuickLookPreviewManager::QuickLookPreviewManager(std::shared_ptr<PreviewPanel> panel)
    : panel_(std::move(panel)) {}

std::shared_ptr<PreviewPanel> QuickLookPreviewManager::panel() const {
  return panel_ ? panel_ : PreviewPanel::shared();
}

void QuickLookPreviewManager::setPreviewURL(std::optional<Url> url) {
  currentPreviewURL_ = std::move(url);
  const std::shared_ptr<PreviewPanel> shown = panel();
  if (shown->isVisible()) shown->reloadData();
}

void QuickLookPreviewManager::toggleQuickLook(const std::optional<Url>& url) {
  const std::shared_ptr<PreviewPanel> shown = panel();
  if (shown->isVisible()) {
    shown->close();
    return;
  }
  if (!url) return;
  currentPreviewURL_ = url;
  shown->open(*this);
}

void QuickLookPreviewManager::closeQuickLook() {
  const std::shared_ptr<PreviewPanel> shown = panel();
  if (shown->isVisible()) shown->close();
}

std::size_t QuickLookPreviewManager::numberOfPreviewItems() const {
  return currentPreviewURL_ ? 1 : 0;
}

std::optional<Url> QuickLookPreviewManager::previewItem(std::size_t) const {
  return currentPreviewURL_;
}

}  // namespace mivora
