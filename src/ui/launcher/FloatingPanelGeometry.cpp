#include "ui/launcher/FloatingPanelGeometry.h"

#include <algorithm>
#include <cmath>

#include "core/runtime/MainLoop.h"

namespace mivora {

FloatingPanelGeometry::FloatingPanelGeometry(Window& window, MainLoop& mainLoop)
    : window_(window), mainLoop_(mainLoop) {}

FloatingPanelGeometry::~FloatingPanelGeometry() = default;

bool FloatingPanelGeometry::placeAtStandardPosition() {
  const std::optional<Rect> area = window_.mainScreenArea();
  if (!area) return false;
  const Rect frame = window_.frame();
  Rect placed = frame;
  placed.x = clampedX(std::round(area->centerX() - frame.width / 2), frame.width);
  placed.y = std::round(area->y + kTopEdgeFraction * area->height);
  window_.setFrame(placed);
  return true;
}

void FloatingPanelGeometry::resize(double width, double height) {
  cancelPendingShrink();
  applyFrameSize(width, height);
}

void FloatingPanelGeometry::resizeAnimated(double width, double height,
                                           std::chrono::milliseconds duration) {
  cancelPendingShrink();
  const Rect frame = window_.frame();
  applyFrameSize(std::max(frame.width, width), std::max(frame.height, height));
  const std::uint64_t id = ++nextShrinkId_;
  pendingShrink_ = id;
  std::weak_ptr<int> life = life_;
  mainLoop_.postAfter(duration + kShrinkDelay, [this, life, id, width, height] {
    if (life.expired() || pendingShrink_ != id) return;
    pendingShrink_.reset();
    applyFrameSize(width, height);
  });
}

void FloatingPanelGeometry::cancelPendingShrink() { pendingShrink_.reset(); }

double FloatingPanelGeometry::clampedX(double proposedX, double width) const {
  const std::optional<Rect> area = window_.currentScreenArea();
  if (!area) return proposedX;
  return std::max(area->x, std::min(area->right() - width, proposedX));
}

void FloatingPanelGeometry::applyFrameSize(double width, double height) {
  const Rect frame = window_.frame();
  if (std::abs(frame.width - width) <= kSizeTolerance &&
      std::abs(frame.height - height) <= kSizeTolerance) {
    return;
  }
  Rect resized;
  resized.width = width;
  resized.height = height;
  resized.x = clampedX(frame.centerX() - width / 2, width);
  resized.y = frame.y;
  window_.setFrame(resized);
}

}  // namespace mivora
