#include "ui/launcher/FloatingPanelGeometry.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/runtime/ManualMainLoop.h"

namespace mivora {
namespace {

using Rect = FloatingPanelGeometry::Rect;
using namespace std::chrono_literals;

class FakeWindow final : public FloatingPanelGeometry::Window {
 public:
  Rect frame() const override { return frame_; }
  void setFrame(const Rect& frame) override {
    frame_ = frame;
    ++frameChanges;
  }
  std::optional<Rect> currentScreenArea() const override { return screen; }
  std::optional<Rect> mainScreenArea() const override { return screen; }

  Rect frame_{0, 0, 680, 64};
  std::optional<Rect> screen = Rect{0, 30, 1920, 1050};
  int frameChanges = 0;
};

class FloatingPanelGeometryTest : public ::testing::Test {
 protected:
  FakeWindow window;
  ManualMainLoop loop;
  FloatingPanelGeometry geometry{window, loop};
};

TEST_F(FloatingPanelGeometryTest, presentsCentredWithTheTopEdgeAQuarterDownTheScreen) {
  ASSERT_TRUE(geometry.placeAtStandardPosition());
  EXPECT_EQ(window.frame_, (Rect{620, 30 + 252, 680, 64}));
}

TEST_F(FloatingPanelGeometryTest, aPresentedPanelWiderThanTheScreenStartsAtItsLeftEdge) {
  window.screen = Rect{100, 0, 800, 600};
  window.frame_ = Rect{0, 0, 980, 64};
  ASSERT_TRUE(geometry.placeAtStandardPosition());
  EXPECT_EQ(window.frame_, (Rect{100, 144, 980, 64}));
}

TEST_F(FloatingPanelGeometryTest, withoutAScreenTheWindowSystemPlacesThePanel) {
  window.screen.reset();
  EXPECT_FALSE(geometry.placeAtStandardPosition());
  EXPECT_EQ(window.frameChanges, 0);
  EXPECT_EQ(geometry.clampedX(-50, 680), -50);
}

TEST_F(FloatingPanelGeometryTest, aPanelWiderThanTheScreenStandsAtItsLeftEdge) {
  window.screen = Rect{100, 0, 800, 600};
  EXPECT_EQ(geometry.clampedX(40, 980), 100);
  EXPECT_EQ(geometry.clampedX(500, 680), 220);  // right edge kept on screen
  EXPECT_EQ(geometry.clampedX(150, 680), 150);
}

TEST_F(FloatingPanelGeometryTest, sizesWithinHalfAPointChangeNothing) {
  geometry.resize(680.4, 64.5);
  EXPECT_EQ(window.frameChanges, 0);
  geometry.resize(680, 65);
  EXPECT_EQ(window.frameChanges, 1);
}

TEST_F(FloatingPanelGeometryTest, growingAppliesTheNewSizeAtOnce) {
  window.frame_ = Rect{620, 282, 680, 64};
  geometry.resizeAnimated(980, 400, FloatingPanelGeometry::kResizeDuration);
  EXPECT_EQ(window.frame_, (Rect{470, 282, 980, 400}));
  loop.advance(400ms);
  EXPECT_EQ(window.frameChanges, 1);  // the final apply found the size already there
  EXPECT_FALSE(geometry.hasPendingShrink());
}

TEST_F(FloatingPanelGeometryTest, shrinkingWaitsForTheAnimationAndKeepsTopEdgeAndCentre) {
  window.frame_ = Rect{470, 282, 980, 400};
  geometry.resizeAnimated(680, 64, FloatingPanelGeometry::kResizeDuration);
  loop.advance(299ms);
  EXPECT_EQ(window.frame_, (Rect{470, 282, 980, 400}));
  loop.advance(1ms);
  EXPECT_EQ(window.frame_, (Rect{620, 282, 680, 64}));
}

TEST_F(FloatingPanelGeometryTest, onlyTheLastAnimatedRequestIsAppliedAtTheEnd) {
  window.frame_ = Rect{470, 282, 980, 400};
  geometry.resizeAnimated(680, 200, FloatingPanelGeometry::kResizeDuration);
  loop.advance(100ms);
  geometry.resizeAnimated(680, 300, FloatingPanelGeometry::kResizeDuration);
  loop.advance(250ms);  // the first shrink would have run at 300 ms
  EXPECT_EQ(window.frame_.height, 400);
  loop.advance(50ms);
  EXPECT_EQ(window.frame_, (Rect{620, 282, 680, 300}));
}

TEST_F(FloatingPanelGeometryTest, anImmediateResizeCancelsThePendingShrink) {
  window.frame_ = Rect{470, 282, 980, 400};
  geometry.resizeAnimated(680, 64, FloatingPanelGeometry::kResizeDuration);
  geometry.resize(980, 500);
  loop.advance(1s);
  EXPECT_EQ(window.frame_, (Rect{470, 282, 980, 500}));
}

TEST_F(FloatingPanelGeometryTest, anAnimatedResizeToTheSameSizeStillSchedulesItsShrink) {
  geometry.resizeAnimated(680, 64, FloatingPanelGeometry::kResizeDuration);
  EXPECT_TRUE(geometry.hasPendingShrink());
  EXPECT_EQ(window.frameChanges, 0);
  loop.advance(300ms);
  EXPECT_FALSE(geometry.hasPendingShrink());
}

}  // namespace
}  // namespace mivora
