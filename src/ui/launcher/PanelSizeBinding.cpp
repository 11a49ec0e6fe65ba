#include "ui/launcher/PanelSizeBinding.h"

#include <QPointer>

#include "core/shell/LauncherViewModel.h"
#include "ui/launcher/FloatingPanel.h"

namespace mivora {

PanelSizeBinding::PanelSizeBinding(FloatingPanel& panel, LauncherViewModel& viewModel)
    : viewModel_(viewModel) {
  FloatingPanelGeometry& geometry = panel.geometryRules();
  geometry.cancelPendingShrink();
  geometry.applyFrameSize(viewModel.isPreviewShown() ? FloatingPanelGeometry::kPreviewWidth
                                                     : FloatingPanelGeometry::kWidth,
                          viewModel.panelHeight());
  QPointer<FloatingPanel> weakPanel(&panel);
  viewModel.layoutWillChange = [weakPanel](double width, double height) {
    if (!weakPanel) return;
    // Without a compositor the pixels the content leaves bare while it settles would show the
    // window's plain background, so the opaque panel takes its new size at once.
    if (!weakPanel->isTranslucent()) {
      weakPanel->geometryRules().resize(width, height);
      return;
    }
    weakPanel->geometryRules().resizeAnimated(width, height,
                                              FloatingPanelGeometry::kResizeDuration);
  };
}

PanelSizeBinding::~PanelSizeBinding() { viewModel_.layoutWillChange = nullptr; }

std::unique_ptr<PanelSizeBinding> bindPanelSize(FloatingPanel& panel,
                                                LauncherViewModel& viewModel) {
  return std::make_unique<PanelSizeBinding>(panel, viewModel);
}

}  // namespace mivora
