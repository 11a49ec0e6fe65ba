#include "core/shell/StatusMenuModel.h"

#include <gtest/gtest.h>

namespace mivora {
namespace {

using Command = StatusMenuModel::Command;

std::vector<std::string> visibleTitles(const StatusMenuModel& menu) {
  std::vector<std::string> titles;
  for (const auto& item : menu.items()) {
    if (!item.isHidden) titles.push_back(item.isSeparator() ? "—" : item.title);
  }
  return titles;
}

StatusMenuModel::State allWell() {
  return {[](SystemPermission) { return true; }, LocalAIStatus{}, std::nullopt};
}

TEST(StatusMenuModelTest, withNothingWrongTheMenuStartsWithTheToggle) {
  StatusMenuModel menu(/*updaterAvailable=*/false);
  menu.refresh(allWell());
  EXPECT_EQ(visibleTitles(menu),
            (std::vector<std::string>{"Toggle Orvanta (Alt+Space)", "—", "Settings...",
                                      "Privacy & Permissions…",
                                      "Export Search History for Evaluation…", "—",
                                      "Quit Orvanta"}));
  EXPECT_EQ(menu.items()[5].keyEquivalent, ",");
  EXPECT_EQ(menu.items().back().keyEquivalent, "q");
}

TEST(StatusMenuModelTest, namesTheMissingEssentialPermissions) {
  struct Case {
    const char* name;
    std::function<bool(SystemPermission)> isGranted;
    const char* title;
  };
  const Case cases[] = {
      {"accessibility only",
       [](SystemPermission p) { return p != SystemPermission::accessibility; },
       "“Open windows” isn’t available — Fix…"},
      {"both", [](SystemPermission) { return false; },
       "“Files in your home folder” and “Open windows” aren’t available — Fix…"},
  };
  for (const Case& c : cases) {
    StatusMenuModel menu(false);
    StatusMenuModel::State state = allWell();
    state.isGranted = c.isGranted;
    menu.refresh(state);
    const auto& warning = menu.items()[StatusMenuModel::kPermissionWarning];
    EXPECT_FALSE(warning.isHidden) << c.name;
    EXPECT_EQ(warning.title, c.title) << c.name;
    EXPECT_EQ(warning.command, Command::openPermissionsSettings);
  }
}

TEST(StatusMenuModelTest, theLocalAIWarningShowsOnlyWhenTheModelIsNotWorking) {
  using State = LocalAIStatus::State;
  for (const State shown : {State::off, State::unsupported, State::notInstalled, State::checking,
                            State::working, State::notWorking}) {
    StatusMenuModel menu(false);
    StatusMenuModel::State state = allWell();
    state.localAI = {shown, shown == State::notWorking ? "It stopped while searching." : ""};
    menu.refresh(state);
    EXPECT_EQ(menu.items()[StatusMenuModel::kLocalAIWarning].isHidden, shown != State::notWorking);
  }
}

TEST(StatusMenuModelTest, updatesShowOnlyWithAnUpdaterAndAFoundVersion) {
  StatusMenuModel withoutUpdater(false);
  withoutUpdater.refresh(allWell());
  for (const auto& item : withoutUpdater.items()) {
    if (item.command == Command::checkForUpdates) {
      EXPECT_TRUE(item.isHidden) << item.title;
    }
  }

  StatusMenuModel menu(/*updaterAvailable=*/true);
  StatusMenuModel::State state = allWell();
  state.availableVersion = "2.1";
  menu.refresh(state);
  EXPECT_EQ(menu.items()[StatusMenuModel::kUpdateItem].title, "Orvanta 2.1 is available — Install…");
  EXPECT_FALSE(menu.items()[StatusMenuModel::kUpdateItem].isHidden);
  EXPECT_FALSE(menu.items()[7].isHidden);  // "Check for Updates…"
  state.availableVersion.reset();
  menu.refresh(state);
  EXPECT_TRUE(menu.items()[StatusMenuModel::kUpdateItem].isHidden);
}

}  // namespace
}  // namespace mivora
