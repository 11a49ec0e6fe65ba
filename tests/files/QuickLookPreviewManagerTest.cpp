#include <gtest/gtest.h>

#include "core/files/NullPreviewPanel.h"
#include "core/files/QuickLookPreviewManager.h"

namespace mivora {
namespace {

const Url kReport = Url::fromFilePath("/home/ana/report.pdf");
const Url kPhoto = Url::fromFilePath("/home/ana/photo.png");

class QuickLookPreviewManagerTest : public ::testing::Test {
 protected:
  std::shared_ptr<NullPreviewPanel> panel_ = std::make_shared<NullPreviewPanel>();
  QuickLookPreviewManager manager_{panel_};
};

TEST_F(QuickLookPreviewManagerTest, toggleOpensThePanelOnTheFile) {
  manager_.toggleQuickLook(kReport);

  EXPECT_TRUE(panel_->isVisible());
  EXPECT_EQ(panel_->shownItem(), kReport);
  EXPECT_EQ(manager_.numberOfPreviewItems(), 1u);
  EXPECT_EQ(manager_.previewItem(7), kReport);
}

TEST_F(QuickLookPreviewManagerTest, toggleOnAVisiblePanelClosesItWithoutSwitchingFiles) {
  manager_.toggleQuickLook(kReport);
  manager_.toggleQuickLook(kPhoto);

  EXPECT_FALSE(panel_->isVisible());
  EXPECT_EQ(manager_.currentPreviewURL(), kReport);
}

TEST_F(QuickLookPreviewManagerTest, toggleWithoutAFileOnAHiddenPanelDoesNothing) {
  manager_.setPreviewURL(kReport);
  manager_.toggleQuickLook(std::nullopt);

  EXPECT_FALSE(panel_->created());
  EXPECT_EQ(manager_.currentPreviewURL(), kReport);
}

TEST_F(QuickLookPreviewManagerTest, selectionMovingWhileHiddenOnlyRemembersTheFile) {
  manager_.setPreviewURL(kPhoto);

  EXPECT_EQ(manager_.currentPreviewURL(), kPhoto);
  EXPECT_FALSE(panel_->created());
  EXPECT_EQ(panel_->reloads(), 0);
}

TEST_F(QuickLookPreviewManagerTest, selectionMovingWhileVisibleReloadsThePanel) {
  manager_.toggleQuickLook(kReport);

  manager_.setPreviewURL(kPhoto);
  EXPECT_EQ(panel_->reloads(), 1);
  EXPECT_EQ(panel_->shownItem(), kPhoto);

  manager_.setPreviewURL(std::nullopt);
  EXPECT_EQ(panel_->reloads(), 2);
  EXPECT_TRUE(panel_->isVisible());
  EXPECT_EQ(panel_->shownItem(), std::nullopt);
  EXPECT_EQ(manager_.numberOfPreviewItems(), 0u);
}

TEST_F(QuickLookPreviewManagerTest, closingBeforeEverOpeningCreatesNoPanel) {
  manager_.closeQuickLook();
  EXPECT_FALSE(panel_->created());

  manager_.toggleQuickLook(kReport);
  manager_.closeQuickLook();
  EXPECT_FALSE(panel_->isVisible());
  EXPECT_EQ(manager_.currentPreviewURL(), kReport);
}

}  // namespace
}  // namespace mivora
