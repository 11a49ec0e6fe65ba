#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "NamedRows.h"
#include "core/sources/ShellHistory.h"
#include "platform/ScopedEnvironment.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using platformtest::ScopedEnvironment;
using ShellHistory::Command;
using storetest::ScratchFolder;

// A command as the tests expect it: text and seconds since 1970, if dated.
using Dated = std::pair<std::string, std::optional<double>>;

std::vector<Dated> dated(const std::vector<Command>& commands) {
  std::vector<Dated> list;
  for (const Command& command : commands) {
    list.emplace_back(command.text, command.date ? std::optional<double>(secondsSince1970(
                                                       *command.date))
                                                 : std::nullopt);
  }
  return list;
}

// A fresh home folder whose history the test writes; HISTFILE unset unless a test sets it.
class ShellHistoryTest : public ::testing::Test {
 protected:
  ShellHistory::Locations locations() const {
    return ShellHistory::Locations::forHome(scratch_.path());
  }
  fs::path write(const fs::path& relative, std::string_view contents) const {
    return scratch_.write(relative, contents);
  }
  std::vector<Dated> read() const { return dated(*ShellHistory::commands(locations())); }

  ScratchFolder scratch_;
  ScopedEnvironment histfile_{"HISTFILE", nullptr};
};

struct ReadCase {
  const char* name;
  const char* file;  // relative to the home folder
  std::string contents;
  std::vector<Dated> expected;
};

const char* const kFish = ".local/share/fish/fish_history";

const ReadCase kReadCases[] = {
    {"zshExtendedLineIsDated", ".zsh_history", ": 60:0;make test\n", {{"make test", 60}}},
    {"zshTimeThatIsNoNumberLeavesItUndated", ".zsh_history", ": soon:0;make test\n",
     {{"make test", std::nullopt}}},
    {"zshLineWithNothingAfterItsSemicolonIsNoCommand", ".zsh_history", ": 1:0;\n", {}},
    // Shells sharing one file write times a little out of order; equal times keep the later first.
    {"zshTimesOutOfOrderAreSortedNewestFirst", ".zsh_history",
     ": 60:0;make a\n: 90:0;make b\n: 70:0;make c\n: 90:0;make d\n: 10:0;make a\n",
     {{"make d", 90}, {"make b", 90}, {"make c", 70}, {"make a", 10}}},
    {"backslashJoinsTheNextLineKeepingTheFirstDate", ".zsh_history",
     ": 60:0;for f in *; do \\\ndone\n", {{"for f in *; do \ndone", 60}}},
    {"backslashOnTheLastLineStillGivesItsCommand", ".zsh_history", "make all \\",
     {{"make all", std::nullopt}}},
    {"bashStampDatesTheNextCommandAndIsNoCommand", ".bash_history",
     "#1700000000\nmake\n# word\n", {{"# word", std::nullopt}, {"make", 1700000000}}},
    {"bashCommandsWithoutStampsStayUndated", ".bash_history", "ls -la\ncd /srv\n",
     {{"cd /srv", std::nullopt}, {"ls -la", std::nullopt}}},
    {"fishCommandWithEscapedLineFeedAndWhen", kFish,
     "- cmd: echo a\\nb\n  when: 60\n  paths:\n    - /tmp\n", {{"echo a\nb", 60}}},
    {"fishWhenBeforeAnyCommandIsIgnored", kFish, "  when: 60\n- cmd: ls\n",
     {{"ls", std::nullopt}}},
    {"invalidUtf8BecomesTheReplacementCharacter", ".bash_history", "echo caf\xe9\n",
     {{"echo caf\xEF\xBF\xBD", std::nullopt}}},
    {"twoThousandCharactersKeptOneMoreDropped", ".bash_history",
     std::string(2000, 'a') + "\n" + std::string(2001, 'b') + "\n",
     {{std::string(2000, 'a'), std::nullopt}}},
    {"blankLinesAreNoCommands", ".bash_history", "\n   \t\n", {}},
    // The length that counts is the command's as it ran: masking its secret neither lengthens
    // a kept command out of the list nor shortens a pasted blob into it.
    {"twoThousandCharactersWithAShortPasswordAreKeptMasked", ".bash_history",
     "mysql -pab " + std::string(1989, 'x') + "\n",
     {{"mysql -p\u2022\u2022\u2022\u2022 " + std::string(1989, 'x'), std::nullopt}}},
    {"moreThanTwoThousandCharactersAreDroppedThoughTheirSecretIsLong", ".bash_history",
     "export API_TOKEN=" + std::string(1990, 's') + "\n", {}},
    // Secrets are masked as the commands are read, before anything keeps or compares them.
    {"zshExportedTokenIsMasked", ".zsh_history",
     ": 60:0;export GITHUB_TOKEN=ghp_" + std::string(36, 'x') + "\n",
     {{"export GITHUB_TOKEN=\u2022\u2022\u2022\u2022", 60}}},
    {"bashPasswordsOfMysqlAndCurlAreMasked", ".bash_history",
     "mysql -uroot -phunter2 shop\ncurl -u ann:hunter2 https://x.org/\n",
     {{"curl -u ann:\u2022\u2022\u2022\u2022 https://x.org/", std::nullopt},
      {"mysql -uroot -p\u2022\u2022\u2022\u2022 shop", std::nullopt}}},
    {"fishAddressPasswordIsMasked", kFish,
     "- cmd: git clone https://ann:hunter2@git.example.org/r.git\n  when: 60\n",
     {{"git clone https://ann:\u2022\u2022\u2022\u2022@git.example.org/r.git", 60}}},
    {"bashKeyVariableIsMasked", ".bash_history",
     "export MAILGUN_KEY=5e0b7c41d29a8f36b1c4e07d95a2f813\n",
     {{"export MAILGUN_KEY=\u2022\u2022\u2022\u2022", std::nullopt}}},
    {"zshSecretsInQuotedCommandsAreMasked", ".zsh_history",
     ": 60:0;ssh db1 \"mysql -uroot -pXq81Lm shop\"\n"
     ": 61:0;sudo sh -c 'PGPASSWORD=Xq82Lm psql shop'\n",
     {{"sudo sh -c 'PGPASSWORD=\u2022\u2022\u2022\u2022 psql shop'", 61},
      {"ssh db1 \"mysql -uroot -p\u2022\u2022\u2022\u2022 shop\"", 60}}},
    {"bashPasswordOptionsAndQuotingsAreMasked", ".bash_history",
     "redis-cli -a Xq90Lm ping\n"
     "openssl enc -aes-256-cbc -k Xq91Lm -in a\n"
     "env 'DB_PASSWORD=Xq92Lm' ./app\n"
     "bash -c $'PGPASSWORD=Xq93Lm psql'\n"
     "ssh jump \"ssh db2 'mysql -pXq94Lm'\"\n",
     {{"ssh jump \"ssh db2 'mysql -p\u2022\u2022\u2022\u2022'\"", std::nullopt},
      {"bash -c $'PGPASSWORD=\u2022\u2022\u2022\u2022 psql'", std::nullopt},
      {"env 'DB_PASSWORD=\u2022\u2022\u2022\u2022' ./app", std::nullopt},
      {"openssl enc -aes-256-cbc -k \u2022\u2022\u2022\u2022 -in a", std::nullopt},
      {"redis-cli -a \u2022\u2022\u2022\u2022 ping", std::nullopt}}},
    {"zshBareTokensAreMasked", ".zsh_history",
     ": 60:0;notify xoxb-2048173645-5120938471620-Qm4rT8vWx2Yz6Ab0Cd3Ef5Gh\n",
     {{"notify \u2022\u2022\u2022\u2022", 60}}},
    {"commandsDifferingOnlyInTheirSecretAreOne", ".bash_history",
     "export API_TOKEN=one\nexport API_TOKEN=two\n",
     {{"export API_TOKEN=\u2022\u2022\u2022\u2022", std::nullopt}}},
    // Times the clock cannot hold (after 2262, before 1677) leave the command undated.
    {"zshTimeAfter2262LeavesItUndated", ".zsh_history", ": 100000000000:0;make far\n",
     {{"make far", std::nullopt}}},
    {"zshTimeBefore1677LeavesItUndated", ".zsh_history", ": -10000000000:0;make early\n",
     {{"make early", std::nullopt}}},
    {"zshTimeIn2261IsDated", ".zsh_history", ": 9200000000:0;make late\n",
     {{"make late", 9200000000}}},
    {"bashStampAfter2262LeavesItUndated", ".bash_history", "#100000000000\nmake far\n",
     {{"make far", std::nullopt}}},
    {"fishWhenAfter2262LeavesItUndated", kFish, "- cmd: make far\n  when: 1e11\n",
     {{"make far", std::nullopt}}},
};

class ShellHistoryReadTest : public ShellHistoryTest,
                             public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ShellHistoryReadTest, readsTheCommandsOfOneFile) {
  write(GetParam().file, GetParam().contents);
  EXPECT_EQ(read(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellHistoryReadTest, ::testing::ValuesIn(kReadCases), rowName);

TEST_F(ShellHistoryTest, aCommandInSeveralFilesIsListedOnceAtItsLatestOccurrence) {
  write(".zsh_history", ": 60:0;make\n: 120:0;ls\n");
  write(".bash_history", "make\n");

  const auto commands = *ShellHistory::commands(locations());

  ASSERT_EQ(commands.size(), 2U);
  EXPECT_EQ(commands[0], (Command{"make", std::nullopt, 2}));
  EXPECT_EQ(commands[1].text, "ls");
}

TEST_F(ShellHistoryTest, noHistoryFileGivesNothing) {
  EXPECT_TRUE(read().empty());
  EXPECT_TRUE(read().empty());
}

// Rewrites the file's bytes and gives it back its old modification time.
void rewriteUnnoticed(const fs::path& file, std::string_view contents) {
  const auto time = fs::last_write_time(file);
  std::ofstream(file, std::ios::binary) << contents;
  fs::last_write_time(file, time);
}

TEST_F(ShellHistoryTest, unchangedFilesAreNotReadAgainAndTouchingOneRereadsAll) {
  const fs::path zsh = write(".zsh_history", "git status\n");
  const fs::path bash = write(".bash_history", "ls\n");
  ASSERT_EQ(read(), (std::vector<Dated>{{"ls", std::nullopt}, {"git status", std::nullopt}}));

  rewriteUnnoticed(zsh, "git log\n");
  rewriteUnnoticed(bash, "pwd\n");
  EXPECT_EQ(read(), (std::vector<Dated>{{"ls", std::nullopt}, {"git status", std::nullopt}}));

  fs::last_write_time(bash, fs::last_write_time(bash) + std::chrono::seconds(5));
  EXPECT_EQ(read(), (std::vector<Dated>{{"pwd", std::nullopt}, {"git log", std::nullopt}}));
}

// What planning asks as the user types: the list the last read gave, the files not looked at.
TEST_F(ShellHistoryTest, theLoadedCommandsAreTheLastReadsWithoutLookingAtTheFiles) {
  const fs::path bash = write(".bash_history", "mysql_upgrade --force\n");
  const auto readNow = ShellHistory::commands(locations());
  fs::remove(bash);
  EXPECT_EQ(ShellHistory::loadedCommands(), readNow);
}

struct HistfileCase {
  const char* name;
  // Makes what HISTFILE names inside the home folder; returns the variable's value.
  std::function<std::string(const fs::path& home)> make;
  std::vector<Dated> expected;  // besides the home's own ".bash_history" holding "ls"
};

const HistfileCase kHistfileCases[] = {
    {"regularFileReadFirst",
     [](const fs::path& home) {
       std::ofstream(home / "custom_history") << "make\n";
       return (home / "custom_history").string();
     },
     {{"ls", std::nullopt}, {"make", std::nullopt}}},
    {"tildeIsTheHomeFolder",
     [](const fs::path& home) {
       std::ofstream(home / "custom_history") << "make\n";
       return std::string("~/custom_history");
     },
     {{"ls", std::nullopt}, {"make", std::nullopt}}},
    {"tildeWithSlashesIsTheHomeFolder",
     [](const fs::path& home) {
       fs::create_directories(home / "shells");
       std::ofstream(home / "shells/history") << "make\n";
       return std::string("~//shells//history");
     },
     {{"ls", std::nullopt}, {"make", std::nullopt}}},
    {"linkIsFollowedToARegularFile",
     [](const fs::path& home) {
       fs::create_directories(home / "dotfiles");
       std::ofstream(home / "dotfiles/history") << "make\n";
       fs::create_symlink(home / "dotfiles/history", home / "linked_history");
       return (home / "linked_history").string();
     },
     {{"ls", std::nullopt}, {"make", std::nullopt}}},
    {"sameFileAsBashHistoryReadOnce",
     [](const fs::path& home) { return (home / "./.bash_history").string(); },
     {{"ls", std::nullopt}}},
    {"folderGivesNothing",
     [](const fs::path& home) {
       fs::create_directories(home / "folder");
       return (home / "folder").string();
     },
     {{"ls", std::nullopt}}},
    {"missingFileGivesNothing", [](const fs::path& home) { return (home / "absent").string(); },
     {{"ls", std::nullopt}}},
    {"deviceGivesNothing", [](const fs::path&) { return std::string("/dev/zero"); },
     {{"ls", std::nullopt}}},
    {"fifoGivesNothingWithoutHanging",
     [](const fs::path& home) {
       mkfifo((home / "pipe").c_str(), 0600);
       return (home / "pipe").string();
     },
     {{"ls", std::nullopt}}},
};

class ShellHistoryVariableTest : public ShellHistoryTest,
                                 public ::testing::WithParamInterface<HistfileCase> {};

TEST_P(ShellHistoryVariableTest, readsOnlyARegularFileThatHistfileNames) {
  write(".bash_history", "ls\n");
  const ScopedEnvironment histfile("HISTFILE", GetParam().make(scratch_.path()).c_str());
  EXPECT_EQ(read(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellHistoryVariableTest, ::testing::ValuesIn(kHistfileCases),
                         rowName);

TEST(ShellHistoryParseTest, zshMetafiedBytesAreLeftAsTheyAre) {
  const std::string metafied = ": 60:0;echo \x83\xA1\n";
  const auto entries = ShellHistory::parseZshOrBash(metafied);
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].text, "echo \x83\xA1");
}

struct CloneCase {
  std::string command;
  std::optional<std::string> folder;
};

TEST(ShellHistoryCloneTest, namesTheFolderAGitCloneMade) {
  std::string manyTokens = "git clone";
  for (int i = 0; i < 10'000; ++i) manyTokens += " t" + std::to_string(i);
  const std::vector<CloneCase> cases = {
      {"git clone server:team/repo.git", "repo"},
      {"git clone server:team/repo.git work", "work"},
      {"git clone --depth 1 -b main /srv/team/tool", "tool"},
      {"/usr/bin/git clone /srv/x.git && cd x", "x"},
      {"cd src && git clone /srv/a/b", "b"},
      {"git clone --recurse-submodules=yes git@host:team/quasar.git", "quasar"},
      {"git clone", std::nullopt},
      {"git clone --depth 1", std::nullopt},
      {"git pull && git clone /srv/a/b", std::nullopt},
      {"git clone /srv/a/.git", std::nullopt},
      {"git clone /srv/a/b\nls", "b\nls"},
      {"git status", std::nullopt},
      {"gitk clone /srv/a", std::nullopt},
      {manyTokens, "t1"},
  };
  for (const CloneCase& c : cases) {
    EXPECT_EQ(ShellHistory::clonedFolderName(c.command), c.folder) << c.command.substr(0, 60);
  }
}

// Commands whose every other one is dated, in random order of dates and positions.
// Commands view their texts: these live as long as the test program.
std::string_view numbered(std::size_t i) {
  static std::deque<std::string> texts;
  while (texts.size() <= i) texts.push_back("c" + std::to_string(texts.size()));
  return texts[i];
}

std::vector<Command> randomCommands(std::mt19937& random, std::size_t count, double datedShare) {
  std::vector<Command> commands;
  std::bernoulli_distribution isDated(datedShare);
  std::uniform_int_distribution<int> second(0, 50);
  std::vector<std::size_t> orders(count);
  for (std::size_t i = 0; i < count; ++i) orders[i] = i;
  std::shuffle(orders.begin(), orders.end(), random);
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<Date> date;
    if (isDated(random)) date = dateFromSecondsSince1970(second(random));
    commands.push_back({numbered(i), date, orders[i]});
  }
  return commands;
}

std::vector<std::string> texts(std::vector<Command> commands) {
  std::vector<std::string> list;
  for (const Command& command : commands) list.emplace_back(command.text);
  std::sort(list.begin(), list.end());
  return list;
}

TEST(ShellHistorySortTest, mixedDatedAndUndatedCommandsComeBackAsTheSamePermutation) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 200; ++round) {
    const auto commands = randomCommands(random, 1 + round % 97, 0.5);
    auto once = commands;
    auto again = commands;
    ShellHistory::sortNewestFirst(once);
    ShellHistory::sortNewestFirst(again);
    EXPECT_EQ(texts(once), texts(commands));
    EXPECT_EQ(once, again);
  }
}

TEST(ShellHistorySortTest, allDatedOrAllUndatedFollowTheRuleExactly) {
  std::mt19937 random(7);
  for (const double datedShare : {0.0, 1.0}) {
    const auto commands = randomCommands(random, 300, datedShare);
    auto sorted = commands;
    ShellHistory::sortNewestFirst(sorted);
    auto expected = commands;
    std::stable_sort(expected.begin(), expected.end(), [](const Command& a, const Command& b) {
      return a.date ? *a.date > *b.date : a.order > b.order;
    });
    EXPECT_EQ(sorted, expected) << "dated share " << datedShare;
  }
}

}  // namespace
}  // namespace mivora
