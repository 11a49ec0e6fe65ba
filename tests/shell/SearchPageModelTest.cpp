#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/files/FileSizeText.h"
#include "core/model/IndexPolicy.h"
#include "core/shell/settings/SearchPageModel.h"
#include "files/ProviderTestSupport.h"
#include "shell/FakeLocalAIHealth.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/InMemoryDefaultsStore.h"

namespace mivora {
namespace {

using FolderList = SearchPageModel::FolderList;
using providertest::ProviderRig;
using Strings = std::vector<std::string>;

// A page over the rig's settings and provider; its background work and main-thread steps run
// at once on the test's thread.
struct PageRig {
  explicit PageRig(bool prepare = true, std::shared_ptr<LocalAIHealthMonitor> localAI = nullptr) {
    if (prepare) provider->prepareIndex();
    page = SearchPageModel::make({.settings = rig.settings,
                                  .files = provider.get(),
                                  .localAI = std::move(localAI),
                                  .background = inlineRunner(),
                                  .toMain = [](std::function<void()> step) { step(); },
                                  .contextHealth = {},
                                  .visualStatus = {},
                                  .onDeviceModelAvailable = [] { return false; }});
  }
  int crawls() const { return rig.crawler.crawls(); }

  ProviderRig rig;
  std::unique_ptr<FileCandidateProvider> provider = rig.provider();
  std::shared_ptr<SearchPageModel> page;
};

TEST(SearchPageModel, aPatternIsStoredTrimmedAndLowerCasedOnceAndOnlyANewOneRebuilds) {
  struct Row {
    const char* typed;
    bool added;
  };
  const std::vector<Row> rows = {
      {"  *.LEDGER \n", true}, {"*.Ledger", false}, {"   ", false}, {"", false}, {"*.env", false}};
  PageRig page;
  int crawls = page.crawls();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    page.page->setNewPattern(row.typed);
    EXPECT_EQ(page.page->addPattern(), row.added);
    EXPECT_EQ(page.page->newPattern(), "");
    EXPECT_EQ(page.crawls(), crawls + (row.added ? 1 : 0));
    crawls = page.crawls();
  }
  const Strings patterns = page.rig.settings->indexSensitivePatterns();
  EXPECT_EQ(std::ranges::count(patterns, "*.ledger"), 1);
  EXPECT_EQ(patterns.size(), IndexPolicy::defaultSensitivePatterns().size() + 1);

  page.page->resetPatterns();
  EXPECT_EQ(page.rig.settings->indexSensitivePatterns(), IndexPolicy::defaultSensitivePatterns());
  page.page->resetPatterns();
  EXPECT_EQ(page.crawls(), crawls + 2) << "a reset rebuilds also when nothing changed";
}

TEST(SearchPageModel, commaListsAreStoredCleanAndReadBackJoined) {
  PageRig page(/*prepare=*/false);
  page.page->setExcludedAppsText("com.a.b, ,com.c.d,");
  EXPECT_EQ(page.rig.settings->visualMivoraExcludedBundleIDs(), (Strings{"com.a.b", "com.c.d"}));
  EXPECT_EQ(page.page->excludedAppsText(), "com.a.b, com.c.d");
  page.page->setExcludedSitesText(" News.example ,news.example,, ");
  EXPECT_EQ(page.page->excludedSitesText(), "News.example, news.example");
  EXPECT_EQ(page.crawls(), 0) << "the exclusion fields start no index work";
}

TEST(SearchPageModel, folderListsKeepMissingFoldersAndRebuildOnlyTheIndexLists) {
  PageRig page;
  const int crawls = page.crawls();
  const std::string gone = "/media/unplugged-disk/photos";
  page.page->addFolder(FolderList::searched, gone);
  page.page->addFolder(FolderList::searched, gone);
  page.page->addFolder(FolderList::searched, std::nullopt);
  EXPECT_EQ(page.page->folders(FolderList::searched), Strings{gone});
  EXPECT_EQ(page.crawls(), crawls + 2) << "a listed folder still rebuilds; a cancel does not";

  page.rig.settings->setIndexExcludedFolders({"/a", "/b", "/a"});
  page.page->removeFolder(FolderList::excluded, "/a");
  EXPECT_EQ(page.page->folders(FolderList::excluded), Strings{"/b"});

  page.page->addFolder(FolderList::calendar, "/srv/calendars");
  EXPECT_EQ(page.rig.settings->calendarFolders(), Strings{"/srv/calendars"});
  page.page->removeFolder(FolderList::calendar, "/srv/calendars");
  EXPECT_TRUE(page.rig.settings->calendarFolders().empty());
  EXPECT_EQ(page.crawls(), crawls + 3) << "calendar folders are not the file index's";

  EXPECT_EQ(SearchPageModel::displayPath("/home/ann/Notes", "/home/ann"), "~/Notes");
  EXPECT_EQ(SearchPageModel::displayPath("/home/anna/Notes", "/home/ann"), "/home/anna/Notes");
}

// A calendar folder written by hand: "~/" and full paths are used; a relative path is listed as
// not used, since the calendars leave it out.
TEST(SearchPageModel, aRelativeCalendarFolderIsShownAsNotUsed) {
  const std::filesystem::path home = "/home/ann";
  EXPECT_EQ(SearchPageModel::calendarFolderText("~/cal/team", home), "~/cal/team");
  EXPECT_EQ(SearchPageModel::calendarFolderText("/home/ann/cal", home), "~/cal");
  EXPECT_EQ(SearchPageModel::calendarFolderText("/srv/calendars", home), "/srv/calendars");
  EXPECT_EQ(SearchPageModel::calendarFolderText("cal/relative", home),
            "cal/relative \u2014 not used: not a full path (begin it with / or ~/)");
}

std::shared_ptr<UserSettings> memorySettings() {
  return std::make_shared<UserSettings>(std::make_shared<InMemoryDefaultsStore>(),
                                        std::make_shared<FakeLoginItemService>());
}

// The on-screen text row follows the capture's status: the page is told only of a change.
TEST(SearchPageModel, theOnScreenTextStatusIsReadAgainAndAChangeRedrawsThePage) {
  std::string status = "Ready";
  auto page = SearchPageModel::make({.settings = memorySettings(),
                                     .background = inlineRunner(),
                                     .toMain = [](std::function<void()> step) { step(); },
                                     .visualStatus = [&status] { return status; }});
  int changes = 0;
  page->setOnChange([&] { ++changes; });
  EXPECT_EQ(page->visualStatus(), "Ready");
  page->refreshVisualStatus();
  page->refreshVisualStatus();
  EXPECT_EQ(changes, 1);
  status = "Paused \u00b7 screen locked";
  page->refreshVisualStatus();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(page->visualStatus(), "Paused \u00b7 screen locked");

  auto without = SearchPageModel::make({.settings = memorySettings(),
                                        .background = inlineRunner(),
                                        .toMain = [](std::function<void()> step) { step(); }});
  EXPECT_EQ(without->visualStatus(), "Off");
}

TEST(SearchPageModel, aWriteTheSettingsFileRefusesIsUndoneAndNamed) {
  auto store = std::make_shared<InMemoryDefaultsStore>();
  auto settings = std::make_shared<UserSettings>(store, std::make_shared<FakeLoginItemService>());
  auto page = SearchPageModel::make({.settings = settings,
                                     .background = inlineRunner(),
                                     .toMain = [](std::function<void()> step) { step(); }});
  const auto& mail = SearchPageModel::sourceSwitches()[3];
  ASSERT_EQ(mail.title, "Mail");
  store->failWrites(true);
  EXPECT_FALSE(page->setSwitch(mail, false));
  EXPECT_TRUE(settings->mailEnabled());
  ASSERT_TRUE(page->failure());
  EXPECT_EQ(page->failure()->section, SearchPageModel::Section::sources);
  EXPECT_NE(page->failure()->notice.find("Couldn't save"), std::string::npos);
  page->addFolder(FolderList::searched, "/srv/data");
  EXPECT_TRUE(settings->indexExtraFolders().empty());
  EXPECT_EQ(page->failure()->section, SearchPageModel::Section::searchedFolders);

  store->failWrites(false);
  EXPECT_TRUE(page->setSwitch(mail, false));
  EXPECT_FALSE(settings->mailEnabled());
  EXPECT_FALSE(page->failure());
}

TEST(SearchPageModel, aFileWrittenWhilePausedIsFoundOnceThePauseIsTurnedOff) {
  PageRig page;
  const auto& pause = SearchPageModel::pauseSwitch();
  ASSERT_TRUE(page.page->setSwitch(pause, true));
  const std::string file = page.rig.place.write("Documents/written-while-paused.txt");
  page.rig.watcher.deliver({file});
  page.rig.tasks.runAll();
  EXPECT_FALSE(page.provider->indexStore()->record(file)) << "the watcher adds nothing";

  ASSERT_TRUE(page.page->setSwitch(pause, false));
  EXPECT_TRUE(page.provider->indexStore()->record(file));
}

TEST(SearchPageModel, aNeverReadPatternTakesTheStoredContentsOutOfTheIndex) {
  PageRig page(/*prepare=*/false);
  // "*.secret" is among the defaults, and a file of an unknown kind has no text read anyway:
  // a text file's pattern shows the stored text going.
  const std::string file = page.rig.place.write("Documents/vault-codes.md", "launch code tangerine");
  page.provider->prepareIndex();
  ASSERT_TRUE(page.provider->extractedText(file).has_value());

  page.page->setNewPattern("*-codes.md");
  ASSERT_TRUE(page.page->addPattern());
  EXPECT_TRUE(page.provider->indexStore()->record(file)) << "still found by name";
  EXPECT_FALSE(page.provider->extractedText(file).has_value());
}

TEST(SearchPageModel, theIndexFiguresAreTheIndexsOwn) {
  PageRig page(/*prepare=*/false);
  page.rig.place.write("Documents/one.txt", "first");
  page.rig.place.write("Documents/two.txt", "second");
  page.provider->prepareIndex();
  EXPECT_EQ(SearchPageModel::filesIndexedText(page.page->figures(), {}), "—");
  EXPECT_EQ(SearchPageModel::savedTextText(page.page->figures()), "—");

  page.page->appeared();
  const auto& figures = page.page->figures();
  EXPECT_EQ(figures.files, page.provider->indexedEntryCount());
  EXPECT_GE(*figures.files, 2);
  EXPECT_EQ(SearchPageModel::savedTextText(figures),
            fileSizeText(static_cast<std::uint64_t>(page.provider->cacheSizeBytes())));

  const auto grouped = [](std::int64_t n) { return n == 12345 ? std::string("12,345") : std::string("?"); };
  EXPECT_EQ(SearchPageModel::filesIndexedText({.files = 12345, .bytes = 0}, grouped), "12,345");
  EXPECT_EQ(SearchPageModel::filesIndexedText({.files = 0, .bytes = 0}, grouped), "—");
  EXPECT_EQ(SearchPageModel::savedTextText({.files = 0, .bytes = 0}), "None");
}

TEST(SearchPageModel, withoutLocalAIOrAnOnDeviceModelBothControlsAreDisabledAndSayWhy) {
  PageRig page(/*prepare=*/false);
  const auto localAI = page.page->localAI();
  EXPECT_FALSE(localAI.available);
  EXPECT_FALSE(page.page->setLocalAIEnabled(false));
  EXPECT_NE(localAI.sentence.find("built-in ranking"), std::string::npos);
  const auto meaning = page.page->meaning();
  EXPECT_FALSE(meaning.available);
  EXPECT_FALSE(meaning.on);
  EXPECT_EQ(meaning.title, "Understand meaning (on-device model)");
  EXPECT_TRUE(page.rig.settings->appleIntelligenceEnabled()) << "the setting itself is kept";
}

TEST(SearchPageModel, theLocalAISentenceFollowsTheHealthWhileThePageLives) {
  auto health = std::make_shared<shelltest::FakeHealth>();
  health->current = LocalAIStatus::of(LocalAIStatus::State::checking);
  PageRig page(/*prepare=*/false, health);
  int changes = 0;
  page.page->setOnChange([&] { ++changes; });
  EXPECT_EQ(page.page->localAI().sentence, "Checking Local AI\u2026");

  health->setStatus(LocalAIStatus::of(LocalAIStatus::State::working));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(page.page->localAI().sentence, "Local AI is working.");

  page.page.reset();
  EXPECT_TRUE(health->observers.empty());
}

}  // namespace
}  // namespace mivora
