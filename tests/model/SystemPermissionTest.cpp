#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/model/SystemPermission.h"
#include "core/model/UserSettings.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/FakePermissionBackend.h"
#include "platform/fake/InMemoryDefaultsStore.h"

namespace mivora {
namespace {

using Grant = PermissionBackend::Grant;
using Query = FakePermissionBackend::AutomationQuery;
using testing::ElementsAre;
using testing::IsEmpty;

class SystemPermissionTest : public testing::Test {
 protected:
  void SetUp() override {
    PermissionBackend::setShared(backend_);
    UserSettings::setShared(settings_);
  }
  void TearDown() override {
    PermissionBackend::setShared(nullptr);
    UserSettings::setShared(nullptr);
  }

  std::shared_ptr<FakePermissionBackend> backend_ = std::make_shared<FakePermissionBackend>();
  std::shared_ptr<InMemoryDefaultsStore> defaults_ = std::make_shared<InMemoryDefaultsStore>(
      std::map<std::string, DefaultsValue>{{"context_calendar_enabled", false}});
  std::shared_ptr<UserSettings> settings_ =
      std::make_shared<UserSettings>(defaults_, std::make_shared<FakeLoginItemService>());
};

// --- texts ---

struct TextRow {
  const char* name;  // the raw value
  SystemPermission permission;
  std::string_view systemName;
  std::string_view title;
  std::string_view detail;
  std::string_view icon;
  std::string_view anchor;
};

class SystemPermissionTexts : public testing::TestWithParam<TextRow> {};

TEST_P(SystemPermissionTexts, showTheSystemsTexts) {
  const TextRow& row = GetParam();
  EXPECT_EQ(toString(row.permission), row.name);
  EXPECT_EQ(enumFromString<SystemPermission>(row.name), row.permission);
  EXPECT_EQ(systemName(row.permission), row.systemName);
  EXPECT_EQ(title(row.permission), row.title);
  EXPECT_EQ(detail(row.permission), row.detail);
  EXPECT_EQ(icon(row.permission), row.icon);
  EXPECT_EQ(settingsAnchor(row.permission), row.anchor);
}

INSTANTIATE_TEST_SUITE_P(
    SystemPermission, SystemPermissionTexts,
    testing::Values(TextRow{"fullDiskAccess", SystemPermission::fullDiskAccess,
                            "Files in your home folder", "Files in your home folder",
                            "Search Desktop, Documents, Downloads, mail folders and browser "
                            "history.",
                            "folder.fill", "Privacy_AllFiles"},
                    TextRow{"accessibility", SystemPermission::accessibility, "Open windows",
                            "Open windows", "Find and switch to any open window or document.",
                            "macwindow.on.rectangle", "Privacy_Accessibility"},
                    TextRow{"browserAutomation", SystemPermission::browserAutomation,
                            "Browser tabs", "Browser tabs",
                            "Search and jump to open tabs in Firefox, Chrome, Chromium and others.",
                            "safari.fill", "Privacy_Automation"},
                    TextRow{"calendar", SystemPermission::calendar, "Calendar", "Calendar",
                            "Connect files and pages to your meetings.", "calendar",
                            "Privacy_Calendars"},
                    TextRow{"screenRecording", SystemPermission::screenRecording,
                            "Visible content", "Visible content",
                            "Remember text you saw on screen, when that's turned on in Search.",
                            "eye.fill", "Privacy_ScreenCapture"}),
    rowName);

TEST(SystemPermissionSets, listEssentialAndOptionalPermissionsInTheirOrder) {
  EXPECT_THAT(allCases<SystemPermission>(),
              ElementsAre(SystemPermission::fullDiskAccess, SystemPermission::accessibility,
                          SystemPermission::browserAutomation, SystemPermission::calendar,
                          SystemPermission::screenRecording));
  EXPECT_THAT(essentialPermissions(),
              ElementsAre(SystemPermission::fullDiskAccess, SystemPermission::accessibility));
  EXPECT_THAT(optionalPermissions(),
              ElementsAre(SystemPermission::browserAutomation, SystemPermission::calendar,
                          SystemPermission::screenRecording));
}

TEST(SystemPermissionSets, rawValuesMatchExactly) {
  EXPECT_EQ(enumFromString<SystemPermission>("FullDiskAccess"), std::nullopt);
  EXPECT_EQ(enumFromString<SystemPermission>("calendar "), std::nullopt);
  EXPECT_EQ(enumFromString<SystemPermission>(""), std::nullopt);
}

// --- granted tests ---

struct GrantRow {
  const char* name;
  SystemPermission permission;
  Grant grant;
};

class SystemPermissionGrant : public SystemPermissionTest,
                              public testing::WithParamInterface<GrantRow> {};

TEST_P(SystemPermissionGrant, isGrantedExactlyWhenTheSystemGrantIsHeld) {
  const GrantRow& row = GetParam();
  EXPECT_FALSE(isGranted(row.permission));
  backend_->setGranted(row.grant, true);
  EXPECT_TRUE(isGranted(row.permission));
  for (const auto other : allCases<SystemPermission>()) {
    if (other != row.permission) {
      EXPECT_FALSE(isGranted(other)) << toString(other);
    }
  }
  EXPECT_THAT(backend_->requestedGrants(), IsEmpty()) << "a test must never ask the user";
}

INSTANTIATE_TEST_SUITE_P(
    SystemPermission, SystemPermissionGrant,
    testing::Values(
        GrantRow{"fullDiskAccess", SystemPermission::fullDiskAccess, Grant::userFolders},
        GrantRow{"accessibility", SystemPermission::accessibility, Grant::windowControl},
        GrantRow{"calendar", SystemPermission::calendar, Grant::calendar},
        GrantRow{"screenRecording", SystemPermission::screenRecording, Grant::screenCapture}),
    rowName);

TEST_F(SystemPermissionTest, hasFullDiskAccessIsTheFullDiskAccessTest) {
  EXPECT_FALSE(hasFullDiskAccess());
  backend_->setGranted(Grant::userFolders, true);
  EXPECT_TRUE(hasFullDiskAccess());
}

TEST_F(SystemPermissionTest, browserAutomationWithoutRunningBrowsersIsNotGranted) {
  EXPECT_THAT(runningBrowsers(), IsEmpty());
  EXPECT_FALSE(isGranted(SystemPermission::browserAutomation));
}

TEST_F(SystemPermissionTest, oneScriptableBrowserGrantsAutomationCheckedInTableOrder) {
  backend_->setRunningBrowsers({"com.google.Chrome", "company.thebrowser.Browser"});
  backend_->setAutomationPermitted("company.thebrowser.Browser", true);

  EXPECT_TRUE(isGranted(SystemPermission::browserAutomation));
  EXPECT_THAT(
      backend_->automationQueries(),
      ElementsAre(Query{"com.google.Chrome", false}, Query{"company.thebrowser.Browser", false}));
}

TEST_F(SystemPermissionTest, theFirstScriptableBrowserEndsTheAutomationTest) {
  backend_->setRunningBrowsers({"com.google.Chrome", "company.thebrowser.Browser"});
  backend_->setAutomationPermitted("com.google.Chrome", true);

  EXPECT_TRUE(isGranted(SystemPermission::browserAutomation));
  EXPECT_THAT(backend_->automationQueries(), ElementsAre(Query{"com.google.Chrome", false}));
}

TEST_F(SystemPermissionTest, refusingBrowsersLeaveAutomationNotGranted) {
  backend_->setRunningBrowsers({"com.google.Chrome", "com.apple.Safari"});
  EXPECT_FALSE(isGranted(SystemPermission::browserAutomation));
}

// --- requests ---

struct RequestRow {
  const char* name;
  SystemPermission permission;
  std::optional<Grant> grantAllowedOnPrompt;
  std::vector<Grant> expectedPrompts;
  std::vector<std::string> expectedPanes;
};

class SystemPermissionRequest : public SystemPermissionTest,
                                public testing::WithParamInterface<RequestRow> {};

TEST_P(SystemPermissionRequest, promptsAndOpensTheSettingsPageOnlyWhenStillMissing) {
  const RequestRow& row = GetParam();
  if (row.grantAllowedOnPrompt) backend_->setGrantedOnRequest(*row.grantAllowedOnPrompt, true);
  request(row.permission);
  EXPECT_EQ(backend_->requestedGrants(), row.expectedPrompts);
  EXPECT_EQ(backend_->openedPanes(), row.expectedPanes);
}

INSTANTIATE_TEST_SUITE_P(
    SystemPermission, SystemPermissionRequest,
    testing::Values(
        RequestRow{"fullDiskAccessNeverPromptsAndAlwaysOpensItsPage",
                   SystemPermission::fullDiskAccess,
                   Grant::userFolders,
                   {},
                   {"Privacy_AllFiles"}},
        RequestRow{"accessibilityAllowed",
                   SystemPermission::accessibility,
                   Grant::windowControl,
                   {Grant::windowControl},
                   {}},
        RequestRow{"accessibilityRefused",
                   SystemPermission::accessibility,
                   std::nullopt,
                   {Grant::windowControl},
                   {"Privacy_Accessibility"}},
        RequestRow{
            "calendarAllowed", SystemPermission::calendar, Grant::calendar, {Grant::calendar}, {}},
        RequestRow{"calendarRefused",
                   SystemPermission::calendar,
                   std::nullopt,
                   {Grant::calendar},
                   {"Privacy_Calendars"}},
        RequestRow{"screenRecordingAllowed",
                   SystemPermission::screenRecording,
                   Grant::screenCapture,
                   {Grant::screenCapture},
                   {}},
        RequestRow{"screenRecordingRefused",
                   SystemPermission::screenRecording,
                   std::nullopt,
                   {Grant::screenCapture},
                   {"Privacy_ScreenCapture"}}),
    rowName);

TEST_F(SystemPermissionTest, requestingFullDiskAccessOpensItsPageEvenWhenGranted) {
  backend_->setGranted(Grant::userFolders, true);
  request(SystemPermission::fullDiskAccess);
  EXPECT_THAT(backend_->openedPanes(), ElementsAre("Privacy_AllFiles"));
}

TEST_F(SystemPermissionTest, requestingCalendarAccessTurnsTheCalendarContextOnEvenWhenRefused) {
  ASSERT_FALSE(settings_->calendarContextEnabled());
  request(SystemPermission::calendar);
  EXPECT_TRUE(settings_->calendarContextEnabled());
  EXPECT_EQ(defaults_->storedValue("context_calendar_enabled"), DefaultsValue(true));
  EXPECT_FALSE(isGranted(SystemPermission::calendar));
}

TEST_F(SystemPermissionTest, requestingAutomationWithoutBrowsersOpensItsPageInsteadOfPrompting) {
  request(SystemPermission::browserAutomation);
  EXPECT_THAT(backend_->automationQueries(), IsEmpty());
  EXPECT_THAT(backend_->openedPanes(), ElementsAre("Privacy_Automation"));
}

TEST_F(SystemPermissionTest, requestingAutomationAsksEachRunningBrowserInOrderAndOpensNoPage) {
  backend_->setRunningBrowsers({"com.google.Chrome", "com.apple.Safari"});
  backend_->setAutomationPermitted("com.google.Chrome", true);

  request(SystemPermission::browserAutomation);
  EXPECT_THAT(backend_->automationQueries(),
              ElementsAre(Query{"com.google.Chrome", true}, Query{"com.apple.Safari", true}));
  EXPECT_THAT(backend_->openedPanes(), IsEmpty());
}

TEST_F(SystemPermissionTest, openSettingsPaneTakesTheAnchorAsGiven) {
  openSettingsPane("Privacy_Calendars");
  EXPECT_THAT(backend_->openedPanes(), ElementsAre("Privacy_Calendars"));
}

// The program installs its own Settings window in place of the system's (Linux has none).
TEST_F(SystemPermissionTest, anInstalledOpenerTakesTheAnchorsInsteadOfTheBackend) {
  std::vector<std::string> opened;
  setSettingsPaneOpener([&](std::string_view anchor) { opened.emplace_back(anchor); });
  backend_->setGranted(PermissionBackend::Grant::calendar, false);
  request(SystemPermission::calendar);
  request(SystemPermission::fullDiskAccess);
  setSettingsPaneOpener(nullptr);

  EXPECT_THAT(opened, ElementsAre("Privacy_Calendars", "Privacy_AllFiles"));
  EXPECT_THAT(backend_->openedPanes(), IsEmpty());
  openSettingsPane("Privacy_Calendars");
  EXPECT_THAT(backend_->openedPanes(), ElementsAre("Privacy_Calendars")) << "the backend's again";
}

}  // namespace
}  // namespace mivora
