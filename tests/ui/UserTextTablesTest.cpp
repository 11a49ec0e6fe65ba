#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/capture/ActivityHistory.h"
#include "core/capture/CapturePrivacyGate.h"
#include "core/capture/ContextHealth.h"
#include "core/capture/EvidenceIndex.h"
#include "core/capture/VisualCaptureHealth.h"
#include "core/contextual/ContextualEnrichment.h"
#include "core/localai/LocalAIHealth.h"
#include "core/localai/PlatformSupport.h"
#include "core/model/CapabilityRegistry.h"
#include "core/model/MivoraDataStore.h"
#include "core/model/SystemPermission.h"
#include "core/model/SystemToggle.h"
#include "core/shell/FollowUpPasses.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/StatusMenuModel.h"
#include "core/shell/settings/GeneralPageModel.h"
#include "core/shell/settings/LocalModelInstallTexts.h"
#include "core/shell/settings/OnboardingModel.h"
#include "core/shell/settings/PrivacyPageModel.h"
#include "core/shell/settings/SearchPageModel.h"
#include "core/sources/SystemActionExecutor.h"
#include "core/store/ActivityStore.h"
#include "model/TestSettings.h"
#include "platform/Paths.h"
#include "platform/fake/FakeGlobalShortcutManager.h"
#include "shell/settings/FakeInstallFlow.h"
#include "ui/ScratchPrivacyStores.h"
#include "ui/onboarding/OnboardingWindow.h"
#include "ui/settings/GeneralPage.h"
#include "ui/settings/PrivacyPage.h"
#include "ui/settings/SearchPage.h"
#include "ui/settings/SettingsPageContext.h"

// Every table of texts a user reads, and every text the settings pages and the first run draw,
// walked for the code name and for the other platform's names.
namespace mivora {
namespace {

namespace fs = std::filesystem;

// Looked for with letter case ignored: the code names.
const std::vector<std::string> kCodeNames = {"mivora", "viza"};
// Looked for as written: the other platform's keys and its own things.
const std::vector<std::string> kOtherPlatform = {
    "macOS",          "Finder",     "Full Disk Access", "System Settings", "System Preferences",
    "Screen Recording", "AirDrop",  "Safari",           "this Mac",        "Low Power Mode",
    "\u2318",         "\u2325",     "\u2303",           "Option key",      "Command key"};

struct Shown {
  std::string where;
  std::string text;
};

std::string lowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// What the widget and its children draw or read out: labels, buttons, fields, pickers, tool tips.
void gatherWidget(const std::string& where, const QWidget& root, std::vector<Shown>& texts) {
  const auto add = [&](const QString& text) {
    if (!text.isEmpty()) texts.push_back({where, text.toStdString()});
  };
  add(root.windowTitle());
  for (const auto* label : root.findChildren<QLabel*>()) add(label->text());
  for (const auto* button : root.findChildren<QAbstractButton*>()) add(button->text());
  for (const auto* field : root.findChildren<QLineEdit*>()) add(field->placeholderText());
  for (const auto* picker : root.findChildren<QComboBox*>()) {
    for (int i = 0; i < picker->count(); ++i) add(picker->itemText(i));
  }
  for (const auto* widget : root.findChildren<QWidget*>()) {
    add(widget->toolTip());
    add(widget->accessibleName());
  }
}

void settle() {
  for (int round = 0; round < 3; ++round) QApplication::processEvents();
}

using uitest::scratchStores;

class UserTextTablesTest : public ::testing::Test {
 protected:
  void add(const std::string& where, std::string_view text) {
    texts.push_back({where, std::string(text)});
  }

  void gatherTables() {
    for (const SystemToggle toggle : allCases<SystemToggle>()) {
      add("system toggle", title(toggle));
      add("system toggle", subtitle(toggle));
      add("system toggle failure", SystemActionExecutor::failureText(toggle, "a cause"));
    }
    for (const SystemPermission permission : allCases<SystemPermission>()) {
      add("permission", title(permission));
      add("permission", detail(permission));
      add("permission", systemName(permission));
      add("privacy page", PrivacyPageModel::text(permission).title);
      add("privacy page", PrivacyPageModel::text(permission).detail);
    }
    for (const auto row : PrivacyPageModel::clearRows()) {
      const auto text = PrivacyPageModel::text(row);
      add("privacy page", text.title);
      add("privacy page", text.done);
      add("privacy page", text.failed);
    }
    add("privacy page", PrivacyPageModel::kExportSearchHistoryTitle);
    for (const auto& control : SearchPageModel::sourceSwitches()) add("search page", control.title);
    for (const auto& control : SearchPageModel::contextSwitches()) add("search page", control.title);
    using State = VisualCaptureHealth::State;
    for (const State state : {State::paused, State::failed, State::disabled,
                              State::permissionRequired, State::ready}) {
      add("on-screen text status", VisualCaptureHealth{state, {}, "a reason"}.displayName());
    }
    for (std::string_view reason :
         {CapturePrivacyGate::kScreenLocked, CapturePrivacyGate::kLowPowerMode,
          CapturePrivacyGate::kScreenSharing, CapturePrivacyGate::kSecureInput,
          CapturePrivacyGate::kExcludedApplication, CapturePrivacyGate::kSensitiveWindow,
          CapturePrivacyGate::kExcludedSite, ContextHealth::kNoScreenCapture}) {
      add("on-screen text", reason);
    }
    for (const auto& capability : CapabilityRegistry().allCapabilities()) {
      add("source name", capability->displayName());
    }
    for (std::string_view notice :
         {ContextualSearch::kEnableCalendarNotice, ContextualSearch::kEnableBrowserHistorySuffix,
          FollowUpPasses::kLocalAIBrokenSuffix, FollowUpPasses::kRankedByLocalAISuffix,
          FollowUpPasses::kStoppedWhileSearching, FollowUpPasses::kContextSettingsChanged,
          LauncherViewModel::kReadyStatus, LauncherViewModel::kSearchingStatus,
          LauncherViewModel::kIndexingStatus, LauncherViewModel::kTypeToSearchStatus}) {
      add("panel notice", notice);
    }
    for (std::string_view sentence :
         {LocalAIHealth::kFilesMissing, LocalAIHealth::kRuntimeMissing,
          LocalAIHealth::kComponentMissing, LocalAIHealth::kGraphicsFailed,
          LocalAIHealth::kNotEnoughMemory, LocalAIHealth::kFilesDamaged,
          LocalAIHealth::kDidNotStart, PlatformSupport::kNoModel,
          PlatformSupport::kUnsupportedMachine, PlatformSupport::kSwitchedOff}) {
      add("local AI", sentence);
    }
    for (std::string_view reason : {PlatformSupport::kNoModel, PlatformSupport::kUnsupportedMachine,
                                    PlatformSupport::kSwitchedOff}) {
      add("local AI", LocalModelInstallTexts::unsupportedInSettings(reason));
      add("local AI", LocalModelInstallTexts::unsupportedOnFirstRun(reason));
    }
    add("hot key", GeneralPageModel::takenHotkeyText("\u2325 Space"));
    StatusMenuModel tray(/*updaterAvailable=*/true, "\u2325 Space");
    tray.refresh({.isGranted = [](SystemPermission) { return false; },
                  .localAI = LocalAIStatus::notWorking("a reason"),
                  .availableVersion = "2.0"});
    for (const auto& item : tray.items()) add("tray", item.title);
  }

  void gatherSettingsPages() {
    auto shortcuts = std::make_shared<FakeGlobalShortcutManager>();
    shortcuts->refuse(FakeGlobalShortcutManager::Combination{49, 2048});
    shortcuts->registerShortcut([] {}, 49, 2048);
    GeneralPage general({.settings = settings, .shortcuts = shortcuts, .showPage = {}});
    settle();
    gatherWidget("general page", general, texts);
    settings->setVisualMivoraEnabled(true);
    settings->setCalendarContextEnabled(true);
    ContextHealthSnapshot health;
    health.sourceErrors = {std::string(ContextHealth::kNoScreenCapture)};
    SearchPage search({.settings = settings,
                       .background = inlineRunner(),
                       .toMain = [](std::function<void()> step) { step(); },
                       .contextHealth = [health] { return health; },
                       .visualStatus = [] { return std::string("Paused \u00b7 screen locked"); }});
    settle();
    gatherWidget("search page", search, texts);
    PrivacyPage privacy(PrivacyPageModel::currentState(),
                        scratchStores(paths::home() / "user-texts"), nullptr, [] {});
    settle();
    gatherWidget("privacy page", privacy, texts);
  }

  void gatherFirstRun(FakeInstallFlow::Kind settled) {
    auto flow = std::make_shared<FakeInstallFlow>();
    flow->settled = LocalModelInstallFlow::Phase::of(settled);
    auto shortcuts = std::make_shared<FakeGlobalShortcutManager>();
    shortcuts->refuse(FakeGlobalShortcutManager::Combination{49, 2048});
    shortcuts->registerShortcut([] {}, 49, 2048);
    for (const OnboardingStep step :
         {OnboardingStep::welcome, OnboardingStep::model, OnboardingStep::permissions,
          OnboardingStep::ready}) {
      OnboardingWindow window(step, {.settings = settings,
                                     .install = flow,
                                     .permissions = [] { return PrivacyPageModel::currentState(); },
                                     .raiseWindow = {},
                                     .onFinish = {},
                                     .shortcuts = shortcuts});
      window.show();
      settle();
      gatherWidget("first run", window, texts);
    }
  }

  std::shared_ptr<UserSettings> settings = settingsWith();
  std::vector<Shown> texts;
};

TEST_F(UserTextTablesTest, noTextAUserReadsCarriesTheCodeNameOrTheOtherPlatformsNames) {
  gatherTables();
  gatherSettingsPages();
  gatherFirstRun(FakeInstallFlow::Kind::unsupported);
  gatherFirstRun(FakeInstallFlow::Kind::notInstalled);

  ASSERT_GT(texts.size(), 200u);
  for (const Shown& shown : texts) {
    const std::string lower = lowercased(shown.text);
    for (const std::string& name : kCodeNames) {
      EXPECT_EQ(lower.find(name), std::string::npos)
          << shown.where << ": \"" << shown.text << "\" says " << name;
    }
    for (const std::string& name : kOtherPlatform) {
      EXPECT_EQ(shown.text.find(name), std::string::npos)
          << shown.where << ": \"" << shown.text << "\" says " << name;
    }
  }

  // The plain names and the Linux truths in their places.
  const auto saysSomewhere = [this](const std::string& where, const std::string& text) {
    return std::ranges::any_of(texts, [&](const Shown& shown) {
      return shown.where == where && shown.text.find(text) != std::string::npos;
    });
  };
  EXPECT_TRUE(saysSomewhere("search page", "Contextual search"));
  EXPECT_TRUE(saysSomewhere("search page", "On-screen text"));
  EXPECT_TRUE(saysSomewhere("search page", "Paused \u00b7 screen locked"));
  EXPECT_TRUE(saysSomewhere("search page", "recently used files"));
  EXPECT_TRUE(saysSomewhere("search page", "every 3 seconds"));
  EXPECT_TRUE(saysSomewhere("privacy page", "Export Search History"));
  EXPECT_TRUE(saysSomewhere("general page",
                            "Alt+Space is used by another program \u2014 choose another shortcut"));
  EXPECT_TRUE(saysSomewhere("first run",
                            "Alt+Space is used by another program \u2014 choose another shortcut"));
  EXPECT_TRUE(saysSomewhere("first run", "No model is available for Local AI in this build."));
  EXPECT_TRUE(saysSomewhere("tray", "\u201cOpen windows\u201d"));
  EXPECT_TRUE(saysSomewhere("source name", "Contextual Search"));
}

// Where Local AI cannot run, the welcome page does not promise it; where it can, it does.
TEST_F(UserTextTablesTest, theWelcomePagePromisesLocalAIOnlyWhereItCanRun) {
  for (const auto& [kind, promised] :
       std::vector<std::pair<FakeInstallFlow::Kind, bool>>{{FakeInstallFlow::Kind::unsupported, false},
                                                           {FakeInstallFlow::Kind::notInstalled, true}}) {
    auto flow = std::make_shared<FakeInstallFlow>();
    flow->settled = LocalModelInstallFlow::Phase::of(kind);
    OnboardingWindow window(OnboardingStep::welcome,
                            {.settings = settings, .install = flow, .permissions = {}});
    window.show();
    settle();
    texts.clear();
    gatherWidget("welcome", window, texts);
    const bool says = std::ranges::any_of(
        texts, [](const Shown& shown) { return shown.text == "A small model ranks your results offline."; });
    EXPECT_EQ(says, promised);
  }
}

}  // namespace
}  // namespace mivora
