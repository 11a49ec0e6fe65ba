#pragma once

#include "core/files/PreviewPanel.h"

namespace mivora {

// A panel that draws nothing, for headless runs and tests. It keeps the state a window would
// have (created, visible, the item it shows) and counts its reloads, so the callers' rules
// can be checked without a screen.
class NullPreviewPanel final : public PreviewPanel {
 public:
  bool isVisible() const override { return visible_; }
  void open(const DataSource& source) override {
    source_ = &source;
    created_ = true;
    visible_ = true;
  }
  void reloadData() override { ++reloads_; }
  void close() override { visible_ = false; }

  bool created() const { return created_; }
  int reloads() const { return reloads_; }
  // What the panel shows now: the data source's first item while it is visible.
  std::optional<Url> shownItem() const {
    if (!visible_ || source_ == nullptr || source_->numberOfPreviewItems() == 0)
      return std::nullopt;
    return source_->previewItem(0);
  }

 private:
  const DataSource* source_ = nullptr;
  bool created_ = false;
  bool visible_ = false;
  int reloads_ = 0;
};

}  // namespace mivora
