#include "core/files/QuickLookPreviewManager.h"

namespace mivora {

QuickLookPreviewManager::QuickLookPreviewManager(std::shared_ptr<PreviewPanel> panel)
    : panel_(std::move(panel)) {}

void QuickLookPreviewManager::setPreviewURL(std::optional<Url> url) {
  currentPreviewURL_ = std::move(url);
  if (panel_->isVisible()) panel_->reloadData();
}

void QuickLookPreviewManager::toggleQuickLook(const std::optional<Url>& url) {
  if (panel_->isVisible()) {
    panel_->close();
    return;
  }
  if (!url) return;
  currentPreviewURL_ = url;
  panel_->open(*this);
}

void QuickLookPreviewManager::closeQuickLook() {
  if (panel_->isVisible()) panel_->close();
}

std::size_t QuickLookPreviewManager::numberOfPreviewItems() const {
  return currentPreviewURL_ ? 1 : 0;
}

std::optional<Url> QuickLookPreviewManager::previewItem(std::size_t) const {
  return currentPreviewURL_;
}

}  // namespace mivora
