#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/shell/presentation/PanelLayout.h"

namespace mivora {

class MainLoop;

// Where the launcher panel stands and how it grows and shrinks, apart from any window: the
// panel window answers the questions of `Window` and takes the frames this class sets.
// Coordinates are the screen's, y growing downwards; the panel keeps its top edge when its
// height changes (it grows and shrinks downwards) and its horizontal centre when its width
// changes. Main thread only.
class FloatingPanelGeometry {
 public:
  struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double right() const { return x + width; }
    double centerX() const { return x + width / 2; }
    friend bool operator==(const Rect&, const Rect&) = default;
  };

  class Window {
   public:
    virtual ~Window() = default;
    virtual Rect frame() const = 0;
    // Moves and sizes the window at once.
    virtual void setFrame(const Rect& frame) = 0;
    // The usable area (without panels and docks) of the screen the window is on, or of the
    // main screen when it is on none; nothing without any screen.
    virtual std::optional<Rect> currentScreenArea() const = 0;
    // The usable area of the main screen; nothing without any screen.
    virtual std::optional<Rect> mainScreenArea() const = 0;
  };

  static constexpr double kWidth = PanelLayout::width;
  static constexpr double kPreviewWidth = PanelLayout::width + PanelLayout::previewWidth;
  // The top edge stands this far down the main screen's usable height.
  static constexpr double kTopEdgeFraction = 0.24;
  static constexpr double kSizeTolerance = 0.5;
  static constexpr std::chrono::milliseconds kResizeDuration{220};
  // The final size of an animated change is applied this long after its duration.
  static constexpr std::chrono::milliseconds kShrinkDelay{80};

  FloatingPanelGeometry(Window& window, MainLoop& mainLoop);
  ~FloatingPanelGeometry();
  FloatingPanelGeometry(const FloatingPanelGeometry&) = delete;
  FloatingPanelGeometry& operator=(const FloatingPanelGeometry&) = delete;

  // The standard place: centred on the main screen, top edge at `kTopEdgeFraction` of it.
  // False without any screen (the window system then places the panel).
  bool placeAtStandardPosition();
  // Cancels a pending shrink and applies the size at once.
  void resize(double width, double height);
  // Grows at once to cover the old and the new size, and applies the new size once the
  // content's animation has ended; a newer request cancels the older one's shrink.
  void resizeAnimated(double width, double height, std::chrono::milliseconds duration);
  void cancelPendingShrink();
  bool hasPendingShrink() const { return pendingShrink_.has_value(); }

  // The horizontal origin kept on the screen for a panel of this width.
  double clampedX(double proposedX, double width) const;
  // Applies a size keeping the top edge and the horizontal centre; sizes within half a point
  // of the current one change nothing.
  void applyFrameSize(double width, double height);

 private:
  Window& window_;
  MainLoop& mainLoop_;
  std::optional<std::uint64_t> pendingShrink_;
  std::uint64_t nextShrinkId_ = 0;
  // Released in the destructor; the delayed shrink tests it first.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace mivora
