#include <gtest/gtest.h>

#include <memory>

#include "core/model/SystemPermission.h"
#include "core/shell/settings/SettingsWindowState.h"
#include "platform/fake/FakePermissionBackend.h"

namespace mivora {
namespace {

using Grant = PermissionBackend::Grant;

class SettingsWindowStateTest : public testing::Test {
 protected:
  void SetUp() override { PermissionBackend::setShared(backend_); }
  void TearDown() override { PermissionBackend::setShared(nullptr); }

  std::shared_ptr<FakePermissionBackend> backend_ = std::make_shared<FakePermissionBackend>();
  SettingsRouter router_;
};

TEST_F(SettingsWindowStateTest, theFirstPageFollowsTheMissingEssentialPermissions) {
  struct Case {
    const char* name;
    bool userFolders;
    bool windowControl;
    SettingsPage page;
    const char* badge;  // empty: none
  };
  const Case cases[] = {
      {"both missing", false, false, SettingsPage::permissions, "2"},
      {"windows missing", true, false, SettingsPage::permissions, "1"},
      {"both granted", true, true, SettingsPage::general, ""},
  };
  for (const Case& c : cases) {
    backend_->setGranted(Grant::userFolders, c.userFolders);
    backend_->setGranted(Grant::windowControl, c.windowControl);
    SettingsWindowState state(router_);
    EXPECT_EQ(state.page(), c.page) << c.name;
    const auto badge = state.badge(SettingsPage::permissions);
    EXPECT_EQ(badge ? badge->text : "", c.badge) << c.name;
    EXPECT_FALSE(state.badge(SettingsPage::general)) << c.name;
    EXPECT_FALSE(state.badge(SettingsPage::search)) << c.name;
  }
}

TEST_F(SettingsWindowStateTest, aRequestForSearchOpensSearchOnceAndIsConsumed) {
  backend_->setGranted(Grant::userFolders, true);
  backend_->setGranted(Grant::windowControl, true);
  router_.request(SettingsPage::search);
  SettingsWindowState state(router_);
  EXPECT_EQ(state.page(), SettingsPage::search) << "the waiting request decides the first page";
  EXPECT_EQ(router_.requested(), SettingsPage::search) << "kept until the window comes on screen";
  state.followRouter();
  EXPECT_EQ(router_.requested(), std::nullopt);

  state.select(SettingsPage::general);
  state.followRouter();
  EXPECT_EQ(state.page(), SettingsPage::general) << "a consumed request is not followed again";

  int changes = 0;
  state.setOnChange([&] { ++changes; });
  router_.request(SettingsPage::search);
  EXPECT_EQ(state.page(), SettingsPage::search) << "an open window follows a new request at once";
  EXPECT_EQ(router_.requested(), std::nullopt);
  EXPECT_EQ(changes, 1);
}

TEST_F(SettingsWindowStateTest, aRequestForAPlaceShowsItsPageAndHandsThePlaceOnOnce) {
  SettingsWindowState state(router_);
  state.select(SettingsPage::general);
  router_.request(settingsLocation(kCalendarFoldersAnchor));
  EXPECT_EQ(state.page(), SettingsPage::search);
  EXPECT_EQ(state.takeSection(), SettingsSection::calendarFolders);
  EXPECT_EQ(state.takeSection(), std::nullopt);

  router_.request(settingsLocation(kMailAnchor));
  EXPECT_EQ(state.takeSection(), SettingsSection::sources) << "also on the page already shown";
  router_.request(SettingsPage::permissions);
  EXPECT_EQ(state.page(), SettingsPage::permissions);
  EXPECT_EQ(state.takeSection(), std::nullopt) << "a page alone asks for no place";
}

TEST(SettingsLocationTest, eachPermissionAnchorLeadsWhereItIsSetUp) {
  EXPECT_EQ(settingsLocation("Privacy_Calendars"),
            (SettingsLocation{SettingsPage::search, SettingsSection::calendarFolders}));
  EXPECT_EQ(settingsLocation("Mail"), (SettingsLocation{SettingsPage::search, SettingsSection::sources}));
  for (const auto anchor : {"Privacy_AllFiles", "Privacy_Accessibility", "Privacy_Automation",
                            "Privacy_ScreenCapture", "anything else"}) {
    EXPECT_EQ(settingsLocation(anchor), (SettingsLocation{SettingsPage::permissions, std::nullopt}))
        << anchor;
  }
}

TEST_F(SettingsWindowStateTest, theBadgeFollowsGrantsAtEachRefresh) {
  SettingsWindowState state(router_);
  ASSERT_EQ(state.badge(SettingsPage::permissions)->text, "2");
  EXPECT_EQ(state.badge(SettingsPage::permissions)->tint, "#ff9500");
  backend_->setGranted(Grant::windowControl, true);
  EXPECT_EQ(state.badge(SettingsPage::permissions)->text, "2") << "counted again only on a tick";
  state.refreshBadge();
  EXPECT_EQ(state.badge(SettingsPage::permissions)->text, "1");
  backend_->setGranted(Grant::userFolders, true);
  state.refreshBadge();
  EXPECT_FALSE(state.badge(SettingsPage::permissions));
  EXPECT_EQ(state.page(), SettingsPage::permissions) << "the page shown stays";
}

TEST(SettingsPageTest, idsNameThePagesAndNothingElse) {
  for (const SettingsPage page : kSettingsPages) EXPECT_EQ(pageFromId(pageId(page)), page);
  EXPECT_EQ(pageFromId("privacy"), std::nullopt);
  EXPECT_EQ(pageFromId(""), std::nullopt);
  EXPECT_EQ(pageTitle(SettingsPage::permissions), "Privacy & Permissions");
}

}  // namespace
}  // namespace mivora
