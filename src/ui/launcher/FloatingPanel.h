#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

#include "ui/launcher/FloatingPanelGeometry.h"

namespace mivora {

class LauncherView;
class LauncherViewModel;
class MainLoop;
class QuickLookPreviewManager;

// The launcher's one window: frameless, above other windows on every desktop, out of task
// bars, translucent where a compositor runs (opaque with rounded corners cut by a mask
// otherwise). It hosts the launcher view and hides itself when the focus goes to any window
// but the few that belong to the launcher's own work (large preview, folder chooser, share
// menu). It handles no keys: the search field does.
class FloatingPanel : public QWidget {
 public:
  static constexpr double kInitialHeight = 64;

  FloatingPanel(LauncherViewModel& viewModel, MainLoop& mainLoop, QWidget* parent = nullptr);
  ~FloatingPanel() override;

  // Places the panel at its standard position, shows it, raises it and asks for the focus on
  // behalf of the user action at `timestamp` (the window system's time; 0: now).
  void presentCentered(std::uint32_t timestamp = 0);
  // Closes the large preview and takes the panel off the screen.
  void dismiss();
  // Raises the shown panel and asks for the focus again (after our large preview closed).
  void regainFocus();
  // Whether the focus has gone to another program's window since the panel was last shown or
  // regained it (`FloatingWindowSystem::hasLostFocusSinceActivation`).
  bool hasLostFocusSinceShown() const;

  FloatingPanelGeometry& geometryRules() { return *geometry_; }
  // Whether a compositor shows what lies behind the panel's transparent pixels.
  bool isTranslucent() const { return translucent_; }

  // Whether the focus going to `window` leaves the launcher open: our large preview window,
  // a file dialog, or a window whose class name contains "Popover" or "Sharing".
  static bool keepsLauncherOpen(const QWidget* window);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The panel moves when its background is dragged.
  void mousePressEvent(QMouseEvent* event) override;

 private:
  class WindowFrame;

  void checkFocusLoss();
  void updateMask();

  std::unique_ptr<WindowFrame> frame_;
  std::unique_ptr<FloatingPanelGeometry> geometry_;
  QuickLookPreviewManager* const quickLook_;  // the launcher's large preview; may be none
  LauncherView* view_ = nullptr;
  bool translucent_ = false;
};

}  // namespace mivora
