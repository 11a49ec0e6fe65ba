#include "core/sources/SystemActionCandidateProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/files/DownloadsPurgeService.h"
#include "core/files/FileUndoStack.h"
#include "core/model/SystemToggle.h"
#include "core/runtime/Clock.h"
#include "core/sources/SystemActionCapability.h"
#include "files/FileOperationsTestSupport.h"
#include "platform/fake/FakeShortcutRunner.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using Ids = std::vector<std::string>;

constexpr auto kStart = Date(std::chrono::seconds(1'800'000'000));

SearchIntent intentFor(std::string query, SearchAction action = SearchAction::search) {
  return SearchIntent({.action = action, .rawQuery = std::move(query)});
}

Ids idsOf(const std::vector<SearchCandidate>& rows) {
  Ids ids;
  for (const SearchCandidate& row : rows) ids.push_back(row.id());
  return ids;
}

bool offers(const std::vector<SearchCandidate>& rows, const std::string& id) {
  return std::ranges::find(rows, id, &SearchCandidate::id) != rows.end();
}

// "Routine 001" … in order.
std::vector<std::string> numberedShortcuts(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Routine %03d", i);
    names.emplace_back(name);
  }
  return names;
}

class SystemActionCandidateProviderTest : public ::testing::Test {
 protected:
  std::vector<SearchCandidate> fetch(std::string query) {
    return provider_.fetchCandidates(intentFor(std::move(query)));
  }
  std::vector<SearchCandidate> shortcutRows(std::string query) {
    std::vector<SearchCandidate> rows = fetch(std::move(query));
    std::erase_if(rows, [](const SearchCandidate& row) {
      return row.type() != SearchCandidateType::shortcut;
    });
    return rows;
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(kStart);
  std::shared_ptr<FakeShortcutRunner> shortcuts_ = std::make_shared<FakeShortcutRunner>();
  SystemActionCandidateProvider provider_{shortcuts_, clock_};
};

TEST_F(SystemActionCandidateProviderTest, aCalculationComesFirstWithItsResultToCopy) {
  const auto rows = fetch(" 2+2\t");

  ASSERT_FALSE(rows.empty());
  const SearchCandidate& calculation = rows.front();
  EXPECT_EQ(calculation.id(), "calc:result");
  EXPECT_EQ(calculation.type(), SearchCandidateType::calculation);
  EXPECT_EQ(calculation.title(), "= 4");
  EXPECT_EQ(calculation.subtitle(), "2+2 · Enter copies the result");
  EXPECT_EQ(calculation.localScore(), 0.95);
  EXPECT_EQ(calculation.metadata(), (CandidateMetadata{{"calculationResult", "4"}}));
  EXPECT_FALSE(calculation.path());
}

TEST_F(SystemActionCandidateProviderTest, aToggleRowNamesItsToggleAndCarriesItsScore) {
  const auto rows = fetch("dark mode");

  const auto row = std::ranges::find(rows, "toggle:toggleDarkMode", &SearchCandidate::id);
  ASSERT_NE(row, rows.end()) << testing::PrintToString(idsOf(rows));
  EXPECT_EQ(row->type(), SearchCandidateType::systemToggle);
  EXPECT_EQ(row->title(), "Toggle Dark Mode");
  EXPECT_EQ(row->subtitle(), "Switch appearance between light and dark");
  EXPECT_EQ(row->metadata(), (CandidateMetadata{{"systemToggle", "toggleDarkMode"}}));
  const double expected = FuzzyMatcher().score(
      "Toggle Dark Mode dark light theme appearance night mode", "dark mode");
  EXPECT_EQ(row->localScore(), expected);
  EXPECT_GE(row->localScore(), SystemActionCandidateProvider::kRelevanceFloor);
}

struct OfferRow {
  const char* name;
  const char* query;
  Ids offered;
  Ids notOffered;
};

class SystemActionOffers : public SystemActionCandidateProviderTest,
                           public testing::WithParamInterface<OfferRow> {};

TEST_P(SystemActionOffers, offersWhatFitsTheQuery) {
  shortcuts_->setNames({"Morning Routine"});
  const auto rows = fetch(GetParam().query);
  for (const std::string& id : GetParam().offered) {
    EXPECT_TRUE(offers(rows, id)) << id << " in " << testing::PrintToString(idsOf(rows));
  }
  for (const std::string& id : GetParam().notOffered) {
    EXPECT_FALSE(offers(rows, id)) << id << " in " << testing::PrintToString(idsOf(rows));
  }
}

const Ids kPermissionRows = {"toggle:allowFullDiskAccess", "toggle:allowCalendarAccess"};

INSTANTIATE_TEST_SUITE_P(
    SystemActions, SystemActionOffers,
    testing::Values(
        OfferRow{"DarkMode", "dark mode", {"toggle:toggleDarkMode"}, kPermissionRows},
        OfferRow{"WifiOff", "turn off wifi", {"toggle:wifiOff"}, {"calc:result"}},
        OfferRow{"EmptyTrash", "empty trash", {"toggle:emptyTrash"}, kPermissionRows},
        OfferRow{"Shortcut", "morning routine", {"shortcut:Morning Routine"}, {}},
        OfferRow{"FullDiskAccessTitle", "Allow Orvanta to search Mail", {}, kPermissionRows},
        OfferRow{"FullDiskAccessKeyword", "full disk access", {}, kPermissionRows},
        OfferRow{"CalendarAccessTitle", "Allow Orvanta to search your calendar", {},
                 kPermissionRows},
        OfferRow{"CalendarAccessKeyword", "calendar access", {}, kPermissionRows},
        OfferRow{"PlainSearch", "quarterly report", {}, {"calc:result", "toggle:emptyTrash"}},
        // A toggle named after whatever verb comes first; a verb that says on or off keeps
        // the other Wi-Fi row away.
        OfferRow{"SwitchToLightMode", "switch to light mode", {"toggle:toggleDarkMode"}, {}},
        OfferRow{"TurnOnDarkMode", "turn on dark mode", {"toggle:toggleDarkMode"}, {}},
        OfferRow{"UseDoNotDisturb", "use do not disturb", {"toggle:doNotDisturb"}, {}},
        OfferRow{"TurnOnTheDoNotDisturb", "turn on the do not disturb",
                 {"toggle:doNotDisturb"}, {}},
        OfferRow{"EnableWifi", "enable wifi", {"toggle:wifiOn"}, {"toggle:wifiOff"}},
        OfferRow{"SwitchOffWifi", "switch off wifi", {"toggle:wifiOff"}, {"toggle:wifiOn"}},
        OfferRow{"ShowHiddenFiles", "show hidden files", {"toggle:showHiddenFiles"}, {}},
        // Articles are no part of a toggle's name.
        OfferRow{"EmptyTheTrash", "empty the trash", {"toggle:emptyTrash"}, {}},
        OfferRow{"LockTheScreen", "lock the screen", {"toggle:lockScreen"}, {}},
        // Nor are words naming the machine itself, nor what ties them to the request.
        OfferRow{"PutTheComputerToSleep", "put the computer to sleep", {"toggle:sleep"},
                 {"toggle:lockScreen"}},
        OfferRow{"PutTheLaptopToSleep", "put the laptop to sleep", {"toggle:sleep"}, {}},
        OfferRow{"PutMyPcToSleep", "Put my PC to sleep", {"toggle:sleep"}, {}},
        OfferRow{"LockTheComputer", "lock the computer", {"toggle:lockScreen"}, {"toggle:sleep"}},
        OfferRow{"DarkModeOnThisMachine", "turn on dark mode on this machine",
                 {"toggle:toggleDarkMode"}, {}},
        OfferRow{"TheMachineAlone", "the computer", {},
                 {"toggle:sleep", "toggle:lockScreen", "toggle:toggleDarkMode"}}),
    rowName);

TEST_F(SystemActionCandidateProviderTest, aBlankQueryGetsNothingAndListsNoShortcuts) {
  shortcuts_->setNames({"Morning Routine"});
  for (const char* blank : {"", "   ", "\t \t"}) {
    SCOPED_TRACE(testing::PrintToString(blank));
    EXPECT_TRUE(fetch(blank).empty());
  }
  EXPECT_EQ(shortcuts_->listings(), 0);
}

TEST_F(SystemActionCandidateProviderTest, aShortcutRowRunsTheNamedShortcut) {
  shortcuts_->setNames({"Morning Routine", "Backup Photos"});
  const auto rows = shortcutRows("morning");

  ASSERT_EQ(idsOf(rows), Ids{"shortcut:Morning Routine"});
  EXPECT_EQ(rows[0].title(), "Morning Routine");
  EXPECT_EQ(rows[0].subtitle(), "Shortcut");
  EXPECT_EQ(rows[0].metadata(), (CandidateMetadata{{"shortcutName", "Morning Routine"}}));
  EXPECT_EQ(rows[0].localScore(), FuzzyMatcher().score("Morning Routine", "morning"));
}

TEST_F(SystemActionCandidateProviderTest, onlyTheFirstTwoHundredShortcutsCount) {
  shortcuts_->setNames(numberedShortcuts(250));
  const auto rows = shortcutRows("routine");

  ASSERT_EQ(rows.size(), SystemActionCandidateProvider::kMaxShortcuts);
  EXPECT_EQ(rows.front().title(), "Routine 001");
  EXPECT_EQ(rows.back().title(), "Routine 200");
}

TEST_F(SystemActionCandidateProviderTest, shortcutsAreListedOncePerFiveMinutesWhileThereAreSome) {
  shortcuts_->setNames({"Morning Routine"});
  fetch("morning");
  clock_->advance(299s);
  shortcuts_->setNames({"Evening Routine"});
  EXPECT_EQ(idsOf(shortcutRows("routine")), Ids{"shortcut:Morning Routine"});
  EXPECT_EQ(shortcuts_->listings(), 1);

  clock_->advance(1s);
  EXPECT_EQ(idsOf(shortcutRows("routine")), Ids{"shortcut:Evening Routine"});
  EXPECT_EQ(shortcuts_->listings(), 2);
}

TEST_F(SystemActionCandidateProviderTest, noShortcutsAreListedAgainOnEveryQuery) {
  fetch("morning");
  fetch("morning");
  EXPECT_EQ(shortcuts_->listings(), 2);

  shortcuts_->setNames({"Morning Routine"});
  EXPECT_EQ(idsOf(shortcutRows("morning")), Ids{"shortcut:Morning Routine"});
  EXPECT_EQ(shortcuts_->listings(), 3);
}

// --- The capability ---

class SystemActionCapabilityTest : public SystemActionCandidateProviderTest {
 protected:
  std::vector<SearchCandidate> fetchFromCapability(const SearchIntent& intent) {
    return capability_.fetchCandidates(intent.rawQuery, intent, {}, SearchContext{}, {});
  }

  storetest::ScratchFolder home_;
  FileUndoStack undoStack_{filestest::realFileOperations()};
  DownloadsPurgeService cleanUp_{
      filestest::realPurgeServices(home_.path(), undoStack_, clock_)};
  SystemActionCapability capability_{
      std::make_shared<SystemActionCandidateProvider>(shortcuts_, clock_),
      [this](std::string_view query, const SearchIntent& intent) {
        return cleanUp_.generateCandidates(query, intent);
      }};
};

TEST_F(SystemActionCapabilityTest, isTheSystemActionsSource) {
  EXPECT_EQ(capability_.id(), "system_action");
  EXPECT_EQ(capability_.displayName(), "System Actions");
  EXPECT_TRUE(offers(fetchFromCapability(intentFor("empty trash")), "toggle:emptyTrash"));
}

TEST_F(SystemActionCapabilityTest, aCleanUpRequestGetsOnlyTheCleanUpRows) {
  const std::string copy(5000, 'w');
  home_.write("Downloads/take.wav", copy);
  home_.write("Downloads/take (1).wav", copy);
  const SearchIntent request = intentFor("empty trash", SearchAction::purgeDownloads);

  const auto rows = fetchFromCapability(request);

  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(idsOf(rows), idsOf(cleanUp_.generateCandidates(request.rawQuery, request)));
  for (const SearchCandidate& row : rows) EXPECT_TRUE(row.id().starts_with("purge::")) << row.id();
}

TEST_F(SystemActionCapabilityTest, aCleanUpRequestWithNothingToCleanGetsNothing) {
  EXPECT_TRUE(fetchFromCapability(intentFor("empty trash", SearchAction::purgeDownloads)).empty());
}

}  // namespace
}  // namespace mivora
