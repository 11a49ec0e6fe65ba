#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "NamedRows.h"
#include "core/files/FileCandidateProvider.h"
#include "core/model/IndexPolicy.h"
#include "core/model/MetadataKey.h"
#include "core/ranking/RelativeDateFormatter.h"
#include "core/sources/TerminalHistoryCapability.h"
#include "model/TestSettings.h"
#include "platform/FileContents.h"
#include "platform/ScopedEnvironment.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Command = ShellHistory::Command;
using platformtest::ScopedEnvironment;
using storetest::ScratchFolder;

constexpr auto kNow = Date(std::chrono::seconds(1'800'000'000));

SearchIntent intentOf(std::vector<std::string> keywords,
                      std::optional<DateInterval> timeRange = std::nullopt) {
  return SearchIntent({.timeRange = timeRange, .keywords = std::move(keywords)});
}

SearchContext contextAt(Date now) {
  SearchContext context;
  context.referenceDate = now;
  return context;
}

std::vector<std::string> titles(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> list;
  for (const auto& candidate : candidates) list.push_back(candidate.title());
  return list;
}

std::optional<std::string> metadata(const SearchCandidate& candidate, std::string_view key) {
  const auto entry = candidate.metadata().find(std::string(key));
  if (entry == candidate.metadata().end()) return std::nullopt;
  return entry->second;
}

// A home folder crawled into an index of its own: a zsh history whose clone command made
// `Projects/quasar` (a git project with a README), and a plain `quasar` folder nearer the root.
// Dates told as the program tells them, in the user's locale and zone.
std::shared_ptr<const RelativeDateFormatter> userDates() {
  return RelativeDateFormatter::makeForUser(RelativeDateFormatter::Units::full);
}

class TerminalHistoryOnAHomeTest : public ::testing::Test {
 protected:
  TerminalHistoryOnAHomeTest() {
    home_.write("Projects/quasar/.git/config",
                "[remote \"origin\"]\n\turl = git@host:team/quasar.git\n");
    home_.write("Projects/quasar/README.md",
                "# Quasar\n\nA telemetry dashboard for nebula sensors.\n");
    home_.write("quasar/notes.txt", "plain folder");
    home_.write(".zsh_history", ": " + std::to_string(cloneSeconds()) +
                                    ":0;git clone git@host:team/quasar.git\n: " +
                                    std::to_string(cloneSeconds() + 60) +
                                    ":0;git clone /srv/ghost.git\n: " +
                                    std::to_string(cloneSeconds() + 120) + ":0;ls -la\n");
    provider_ = std::make_unique<FileCandidateProvider>(
        std::vector<fs::path>{home_.path()}, std::nullopt, IndexPolicy::defaultPolicy(),
        FileCandidateProvider::Environment{.clock = std::make_shared<SystemClock>(),
                                           .settings = settingsWith()});
    provider_->prepareIndex();
  }

  static long long cloneSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>((kNow - 3h).time_since_epoch())
        .count();
  }

  TerminalHistoryCapability capability() {
    return TerminalHistoryCapability({
        .history =
            [this] {
              return ShellHistory::commands(ShellHistory::Locations::forHome(home_.path()));
            },
        .indexedEntries =
            [this](const std::string& name) {
              ++lookups_[name];
              return TerminalHistoryCapability::indexedEntries(*provider_->indexStore(), name);
            },
        .projectAbout =
            [this](const fs::path& folder) {
              return TerminalHistoryCapability::projectAbout(folder, home_.path(),
                                                             IndexPolicy::defaultPolicy(),
                                                             *provider_->indexing().folderTags);
            },
        .cloneCache = cache_,
        .home = [this] { return home_.path(); },
        .dates = dates_,
    });
  }

  std::vector<SearchCandidate> fetch(std::vector<std::string> keywords) {
    return capability().fetchCandidates("", intentOf(std::move(keywords)), {}, contextAt(kNow),
                                        {});
  }

  ScopedEnvironment histfile_{"HISTFILE", nullptr};
  ScratchFolder home_;
  std::unique_ptr<FileCandidateProvider> provider_;
  std::shared_ptr<TerminalHistoryCapability::CloneCache> cache_ =
      std::make_shared<TerminalHistoryCapability::CloneCache>();
  std::map<std::string, int> lookups_;
  std::shared_ptr<const RelativeDateFormatter> dates_ = userDates();
};

TEST_F(TerminalHistoryOnAHomeTest, aCloneCommandLeadsToTheProjectFolderItMade) {
  const auto candidates = fetch({"quasar"});

  ASSERT_EQ(titles(candidates), std::vector<std::string>{"git clone git@host:team/quasar.git"});
  const SearchCandidate& clone = candidates.front();
  EXPECT_EQ(clone.type(), SearchCandidateType::terminalCommand);
  EXPECT_EQ(clone.id(), "cmd::git clone git@host:team/quasar.git");
  ASSERT_TRUE(clone.path());
  EXPECT_EQ(clone.path()->filePath(), (home_ / "Projects/quasar").string());
  const std::string relative = dates_->localizedString(kNow - 3h, kNow);
  EXPECT_EQ(clone.subtitle(), "Terminal · " + relative + " · → ~/Projects/quasar");
  EXPECT_NE(metadata(clone, MetadataKey::projectSummary)
                .value_or("")
                .find("A telemetry dashboard for nebula sensors."),
            std::string::npos);
  EXPECT_EQ(clone.clipboardContent(), "git clone git@host:team/quasar.git");
  EXPECT_EQ(clone.modifiedAt(), kNow - 3h);
  EXPECT_EQ(metadata(clone, MetadataKey::why), "shell-history");
  EXPECT_EQ(clone.originApp(), "Terminal");
  EXPECT_DOUBLE_EQ(clone.localScore(), 0.8);
}

TEST_F(TerminalHistoryOnAHomeTest, aWordOnlyInTheProjectsReadmeFindsTheCommand) {
  EXPECT_EQ(titles(fetch({"nebula"})),
            std::vector<std::string>{"git clone git@host:team/quasar.git"});
  EXPECT_TRUE(fetch({"zeppelin"}).empty());
}

TEST_F(TerminalHistoryOnAHomeTest, aNameIsAskedOfTheIndexOnceFoundOrNot) {
  fetch({"quasar"});
  home_.write("Projects/ghost/.git/HEAD", "ref: refs/heads/main\n");
  provider_->rebuild();
  provider_->prepareIndex();
  const auto candidates = fetch({"ghost"});

  EXPECT_EQ(lookups_, (std::map<std::string, int>{{"ghost", 1}, {"quasar", 1}}));
  ASSERT_EQ(candidates.size(), 1U);
  EXPECT_FALSE(candidates.front().path()) << "a miss stays a miss for the cache's life";
}

// A bash history written by bash itself (HISTTIMEFORMAT set) beside the zsh one: a word that
// holds "_" finds its command as the words of a command are cut, on either side.
struct WordRow {
  const char* name;
  const char* typed;
  const char* found;
};

class TerminalHistoryWords : public TerminalHistoryOnAHomeTest,
                             public testing::WithParamInterface<WordRow> {};

TEST_P(TerminalHistoryWords, findTheCommandWrittenByBash) {
  const WordRow& row = GetParam();
  const auto written = fileContents(fs::path(MIVORA_TEST_FIXTURES) / "shell/bash_history");
  ASSERT_TRUE(written);
  home_.write(".bash_history", *written);
  EXPECT_EQ(titles(fetch({row.typed})), std::vector<std::string>{row.found});
}

INSTANTIATE_TEST_SUITE_P(
    TerminalHistoryCapability, TerminalHistoryWords,
    testing::Values(WordRow{"AProgramNamedWithAnUnderscore", "mysql_upgrade", "mysql_upgrade --force"},
                    WordRow{"AModuleNamedWithAnUnderscore", "py_compile",
                            "python3 -m py_compile setup.py"},
                    WordRow{"ItsStartTyped", "mysql_up", "mysql_upgrade --force"},
                    WordRow{"APlainProgram", "rsync", "rsync -av ~/Music/ /media/backup/music/"}),
    rowName);

// The commands as the history gives them, newest first, without clones.
TerminalHistoryCapability withHistory(std::vector<Command> history) {
  return TerminalHistoryCapability({
      .history =
          [history = std::make_shared<const std::vector<Command>>(std::move(history))] {
            return history;
          },
      .indexedEntries = [](const std::string&) { return std::vector<FileRecord>{}; },
      .projectAbout = [](const fs::path&) { return std::string(); },
      .cloneCache = std::make_shared<TerminalHistoryCapability::CloneCache>(),
      .home = [] { return fs::path("/home/user"); },
      .dates = userDates(),
  });
}

// A command's text for the life of the test program: commands only view their texts.
std::string_view kept(const std::string& text) {
  static std::deque<std::string> texts;
  return texts.emplace_back(text);
}

std::vector<Command> newestFirst(const std::vector<std::string>& texts,
                                 std::optional<Date> newest = std::nullopt) {
  std::vector<Command> commands;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::optional<Date> date;
    if (newest) date = *newest - std::chrono::minutes(i);
    commands.push_back({kept(texts[i]), date, texts.size() - i});
  }
  return commands;
}

TEST(TerminalHistoryCapabilityTest, onlyCommandsMatchingTheMostTermsNewestFirst) {
  const auto source = withHistory(
      newestFirst({"make tool", "build tool --fast", "ls", "tooling built", "build only"}));
  EXPECT_EQ(titles(source.fetchCandidates("", intentOf({"Tool", "build"}), {}, contextAt(kNow), {})),
            (std::vector<std::string>{"build tool --fast", "tooling built"}));
  EXPECT_TRUE(source.fetchCandidates("", intentOf({"rsync"}), {}, contextAt(kNow), {}).empty());
}

TEST(TerminalHistoryCapabilityTest, aTimeRangeDropsUndatedCommandsAndAtMost25Come) {
  std::vector<std::string> texts;
  for (int i = 0; i < 30; ++i) texts.push_back("echo " + std::to_string(i));
  auto history = newestFirst(texts, kNow - 1min);
  history.push_back({"echo undated", std::nullopt, 0});
  const auto source = withHistory(history);

  const auto all = source.fetchCandidates("", intentOf({}), {}, contextAt(kNow), {});
  ASSERT_EQ(all.size(), 25U);
  EXPECT_EQ(all.front().title(), "echo 0");
  const auto ranged = source.fetchCandidates(
      "", intentOf({"echo"}, DateInterval{kNow - 5min, kNow}), {}, contextAt(kNow), {});
  EXPECT_EQ(titles(ranged), (std::vector<std::string>{"echo 0", "echo 1", "echo 2", "echo 3", "echo 4"}));
}

TEST(TerminalHistoryCapabilityTest, aRowWithoutCloneShowsTheCommandAlone) {
  const std::string longCommand = "printf '%s' " + std::string(400, 'x');
  const Command twoLines{"\nfor f in *.log\ndo gzip \"$f\"; done", std::nullopt, 1};

  const auto row =
      TerminalHistoryCapability::candidate(twoLines, std::nullopt, kNow, "/home/u", *userDates());
  EXPECT_EQ(row.title(), "for f in *.log");
  EXPECT_EQ(row.clipboardContent(), twoLines.text);
  EXPECT_EQ(row.subtitle(), "Terminal");
  EXPECT_FALSE(row.path());
  EXPECT_FALSE(metadata(row, MetadataKey::projectSummary));
  EXPECT_EQ(metadata(row, MetadataKey::localSearchText), std::string(twoLines.text) + " ");

  const auto cut =
      TerminalHistoryCapability::candidate({longCommand, std::nullopt, 2}, std::nullopt, kNow, "/",
                                           *userDates());
  EXPECT_EQ(cut.id(), "cmd::" + longCommand.substr(0, 300));
  EXPECT_EQ(cut.clipboardContent(), longCommand);
}

TEST(TerminalHistoryCapabilityTest, aCloneWithABlankAboutHasNoSummary) {
  const TerminalHistoryCapability::Clone clone{"/home/u/src/tool", "  \t"};
  const auto row = TerminalHistoryCapability::candidate({"git clone /srv/tool", std::nullopt, 1},
                                                        clone, kNow, "/home/u", *userDates());
  EXPECT_EQ(row.subtitle(), "Terminal · → ~/src/tool");
  EXPECT_FALSE(metadata(row, MetadataKey::projectSummary));
}

}  // namespace
}  // namespace mivora
