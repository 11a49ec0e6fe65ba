#include "core/shell/EmptyQuerySuggestions.h"

#include <gtest/gtest.h>

#include <map>

#include "core/model/MetadataKey.h"
#include "core/runtime/ManualMainLoop.h"
#include "model/TestSettings.h"
#include "shell/ShellTestCandidates.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using shelltest::app;
using shelltest::file;
using shelltest::ids;

const Date kNow = Date(std::chrono::seconds(1'800'000'000));

class ListedApplications final : public ApplicationSource {
 public:
  explicit ListedApplications(std::vector<SearchCandidate> apps) : apps_(std::move(apps)) {}
  std::vector<SearchCandidate> applications() const override { return apps_; }

 private:
  std::vector<SearchCandidate> apps_;
};

UsageRecord opened(const std::string& id, const std::string& type, int count,
                   std::chrono::seconds ago) {
  return UsageRecord{id, type, count, kNow - ago};
}

std::string section(const SearchCandidate& c) {
  return c.metadataValue(std::string(MetadataKey::section)).value_or("");
}

class EmptyQuerySuggestionsTest : public ::testing::Test {
 protected:
  EmptyQuerySuggestions::Sources sources() {
    EmptyQuerySuggestions::Sources s;
    s.usage = [this] { return usage; };
    s.fileAtPath = [this](const std::string& path) -> std::optional<SearchCandidate> {
      if (!existing.count(path)) return std::nullopt;
      return file(path);
    };
    s.applications = std::make_shared<ListedApplications>(apps);
    s.newFiles = [this](int limit, const std::set<std::string>& excluding) {
      std::vector<SearchCandidate> result;
      for (const auto& path : newest) {
        if (static_cast<int>(result.size()) == limit) break;
        if (!excluding.count(path)) result.push_back(file(path));
      }
      return result;
    };
    s.settings = settings;
    return s;
  }

  std::shared_ptr<UserSettings> settings = settingsWith();
  std::vector<UsageRecord> usage;
  std::set<std::string> existing;
  std::vector<SearchCandidate> apps;
  std::vector<std::string> newest;
};

TEST_F(EmptyQuerySuggestionsTest, suggestionsComeInThreeSectionsInOrder) {
  usage = {opened("/home/ana/old.txt", "file", 1, 3h), opened("/home/ana/new.txt", "file", 1, 5min),
           opened("app::org.gnome.Terminal", "application", 20, 1h),
           opened("app::org.gnome.Nautilus", "application", 3, 1h)};
  existing = {"/home/ana/old.txt", "/home/ana/new.txt"};
  apps = {app("app::org.gnome.Nautilus", "Files", "/usr/share/applications/n.desktop"),
          app("app::org.gnome.Terminal", "Terminal", "/usr/share/applications/t.desktop")};
  newest = {"/home/ana/new.txt", "/home/ana/Downloads/fresh.pdf"};

  std::vector<SearchCandidate> built = EmptyQuerySuggestions::build(sources(), kNow);
  EXPECT_EQ(ids(built),
            (std::vector<std::string>{"/home/ana/new.txt", "/home/ana/old.txt",
                                      "app::org.gnome.Terminal", "app::org.gnome.Nautilus",
                                      "/home/ana/Downloads/fresh.pdf"}));
  std::vector<std::string> sections;
  for (const auto& c : built) sections.push_back(section(c));
  EXPECT_EQ(sections, (std::vector<std::string>{"Recent", "Recent", "Frequent apps",
                                                "Frequent apps", "New files"}));
  EXPECT_EQ(built[0].metadataValue("why"), "recent-open");
  EXPECT_EQ(built[0].metadataValue("openedPhrase"), "opened 5 min ago");
  EXPECT_EQ(built[2].metadataValue("why"), "frequent");
  EXPECT_FALSE(built[2].metadataValue("openedPhrase"));
  EXPECT_EQ(built[4].metadataValue("why"), "new-file");
  for (const auto& c : built) EXPECT_EQ(c.localScore(), 0);
}

TEST_F(EmptyQuerySuggestionsTest, recentFilesSkipTheGoneTheExcludedAndNonPaths) {
  for (int i = 0; i < 12; ++i) {
    std::string path = "/home/ana/f" + std::to_string(i) + ".txt";
    usage.push_back(opened(path, "file", 1, std::chrono::seconds(60 * (i + 1))));
    if (i >= 5) existing.insert(path);  // the five most recent were deleted
  }
  usage.push_back(opened("/home/ana/Private/secret.txt", "file", 1, 1s));
  existing.insert("/home/ana/Private/secret.txt");
  usage.push_back(opened("clip::1", "file", 1, 2s));
  settings->setIndexExcludedFolders({"/home/ana/Private"});
  settings->setFilesEnabled(false);

  std::vector<SearchCandidate> built = EmptyQuerySuggestions::build(sources(), kNow);
  EXPECT_EQ(ids(built), (std::vector<std::string>{"/home/ana/f5.txt", "/home/ana/f6.txt",
                                                  "/home/ana/f7.txt", "/home/ana/f8.txt"}));
}

TEST_F(EmptyQuerySuggestionsTest, switchedOffSourcesLeaveTheirSectionsOut) {
  struct Row {
    std::string name;
    bool applications;
    bool files;
    std::vector<std::string> sections;
  };
  const std::vector<Row> rows = {
      {"allOn", true, true, {"Recent", "Frequent apps", "New files"}},
      {"applicationsOff", false, true, {"Recent", "New files"}},
      {"filesOff", true, false, {"Recent", "Frequent apps"}},
  };
  usage = {opened("/home/ana/a.txt", "file", 1, 1min),
           opened("app::org.gnome.Terminal", "application", 2, 1h),
           opened("app::uninstalled", "application", 50, 1h)};
  existing = {"/home/ana/a.txt"};
  apps = {app("app::org.gnome.Terminal", "Terminal", "/usr/share/applications/t.desktop")};
  newest = {"/home/ana/a.txt", "/home/ana/b.txt"};  // a new file that is also recent shows once
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    settings->setApplicationsEnabled(row.applications);
    settings->setFilesEnabled(row.files);
    std::vector<std::string> sections;
    for (const auto& c : EmptyQuerySuggestions::build(sources(), kNow)) {
      if (sections.empty() || sections.back() != section(c)) sections.push_back(section(c));
    }
    EXPECT_EQ(sections, row.sections);
  }
}

TEST_F(EmptyQuerySuggestionsTest, frequentAppsAreAtMostFourInstalledOnesMostUsedFirst) {
  const std::vector<std::string> installed = {"app::a", "app::b", "app::c", "app::d", "app::e"};
  for (std::size_t i = 0; i < installed.size(); ++i) {
    apps.push_back(app(installed[i], installed[i], "/usr/share/applications/" + installed[i]));
    usage.push_back(opened(installed[i], "application", 10 - static_cast<int>(i), 1h));
  }
  usage.push_back(opened("app::uninstalled", "application", 50, 1h));

  std::vector<SearchCandidate> built = EmptyQuerySuggestions::build(sources(), kNow);
  EXPECT_EQ(ids(built), (std::vector<std::string>{"app::a", "app::b", "app::c", "app::d"}));
}

// The launcher's fields as the suggestions see them.
struct FakeLauncher {
  std::vector<SearchCandidate> candidates;
  int selectedIndex = 3;
  std::string status = "Ready";
  std::uint64_t generation = 7;
  std::string query;
  int candidateWrites = 0;
  int statusWrites = 0;

  EmptyQuerySuggestions::Host host() {
    return {[this] { return ids(candidates); },
            [this](std::vector<SearchCandidate> rows) {
              candidates = std::move(rows);
              ++candidateWrites;
            },
            [this] { selectedIndex = 0; },
            [this] { return status; },
            [this](std::string text) {
              status = std::move(text);
              ++statusWrites;
            },
            [this] { return generation; },
            [this] { return query.find_first_not_of(" \n") == std::string::npos; }};
  }
};

class ShowingSuggestionsTest : public EmptyQuerySuggestionsTest {
 protected:
  void SetUp() override {
    usage = {opened("/home/ana/a.txt", "file", 1, 1min)};
    existing = {"/home/ana/a.txt"};
  }
  EmptyQuerySuggestions make() {
    return EmptyQuerySuggestions({&loop, inlineRunner(), std::make_shared<ManualClock>(kNow),
                                  sources()},
                                 launcher.host());
  }
  ManualMainLoop loop;
  FakeLauncher launcher;
};

TEST_F(ShowingSuggestionsTest, theFirstShowWaitsForTheBuildThenTheNextPaintsAtOnce) {
  EmptyQuerySuggestions suggestions = make();
  suggestions.show();
  EXPECT_TRUE(launcher.candidates.empty());
  EXPECT_EQ(launcher.status, "Type to search");

  loop.runPending();
  EXPECT_EQ(ids(launcher.candidates), std::vector<std::string>{"/home/ana/a.txt"});
  EXPECT_EQ(launcher.selectedIndex, 0);
  EXPECT_EQ(launcher.status, "Suggested for you");

  launcher.candidates.clear();  // a search painted other rows meanwhile
  int writes = launcher.candidateWrites;
  suggestions.show();
  EXPECT_EQ(ids(launcher.candidates), std::vector<std::string>{"/home/ana/a.txt"});
  loop.runPending();  // the same ids again: neither the list nor the selection is written
  EXPECT_EQ(launcher.candidateWrites, writes + 1);
}

TEST_F(ShowingSuggestionsTest, aBuildFinishingAfterTheUserTypedIsDropped) {
  EmptyQuerySuggestions suggestions = make();
  suggestions.show();
  launcher.query = "r";
  ++launcher.generation;
  loop.runPending();
  EXPECT_TRUE(launcher.candidates.empty());
  EXPECT_TRUE(suggestions.lastSuggestions().empty());
}

TEST_F(ShowingSuggestionsTest, withTheSwitchOffTheListEmptiesAndAsksToType) {
  EmptyQuerySuggestions suggestions = make();
  suggestions.show();
  loop.runPending();
  settings->setShowSuggestions(false);
  suggestions.show();
  loop.runPending();
  EXPECT_TRUE(launcher.candidates.empty());
  EXPECT_EQ(launcher.status, "Type to search");

  settings->setShowSuggestions(true);
  suggestions.show();
  EXPECT_EQ(ids(launcher.candidates), std::vector<std::string>{"/home/ana/a.txt"});
  EXPECT_EQ(launcher.status, "Suggested for you");
}

TEST_F(ShowingSuggestionsTest, nothingToSuggestLeavesTheListEmptyAndAsksToType) {
  usage.clear();
  EmptyQuerySuggestions suggestions = make();
  suggestions.show();
  loop.runPending();
  EXPECT_TRUE(launcher.candidates.empty());
  EXPECT_EQ(launcher.status, "Type to search");
}

}  // namespace
}  // namespace mivora
