#pragma once

#include <memory>
#include <optional>

#include "core/files/PreviewPanel.h"
#include "core/model/Url.h"

namespace mivora {

// Keeps the large preview panel on the launcher's selected file: holds the one file the panel
// shows, answers the panel's questions about it, and opens, refreshes and closes the panel
// without ever creating it except to open it. Main thread only.
class QuickLookPreviewManager final : public PreviewPanel::DataSource {
 public:
  // A manager of the given panel.
  explicit QuickLookPreviewManager(std::shared_ptr<PreviewPanel> panel);

  // The file the panel shows or will show; kept when the panel closes.
  const std::optional<Url>& currentPreviewURL() const { return currentPreviewURL_; }

  // The selection moved: remembers its file (nothing clears it) and refreshes a visible
  // panel; a hidden panel stays hidden.
  void setPreviewURL(std::optional<Url> url);
  // Closes a visible panel (whatever `url` is); otherwise opens the panel on `url`, when
  // there is one.
  void toggleQuickLook(const std::optional<Url>& url);
  // Closes a visible panel.
  void closeQuickLook();

  std::size_t numberOfPreviewItems() const override;
  std::optional<Url> previewItem(std::size_t index) const override;

 private:
  const std::shared_ptr<PreviewPanel> panel_;
  std::optional<Url> currentPreviewURL_;
};

}  // namespace mivora
