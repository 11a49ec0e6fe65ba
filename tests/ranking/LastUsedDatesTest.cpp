#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/IndexPolicy.h"
#include "core/ranking/LastUsedDates.h"
#include "core/runtime/Clock.h"
#include "platform/Paths.h"
#include "platform/fake/FakeRecentlyUsedFiles.h"
#include "platform/linux/XbelRecentlyUsedFiles.h"
#include "runtime/FailureLines.h"
#include "understanding/TemporalTestSupport.h"

namespace mivora {
namespace {

using testing_support::calendarIn;
using testing_support::instant;
using namespace std::chrono_literals;
using FileUse = RecentlyUsedFiles::FileUse;

constexpr const char* kHome = "/home/ana";
constexpr const char* kZone = "Europe/Berlin";

class LastUsedDatesTest : public testing::Test {
 protected:
  std::shared_ptr<LastUsedDates> make(std::string home = kHome,
                                      std::shared_ptr<RecentlyUsedFiles> files = nullptr) {
    return LastUsedDates::make(
        {.files = files ? std::move(files) : files_,
         .clock = clock_,
         .calendar = calendarIn(kZone),
         .runInBackground =
             [this](std::function<void()> task) { pending_.push_back(std::move(task)); },
         .home = std::move(home)});
  }

  // Runs the refreshes started so far, as the background would.
  void finishRefreshes() {
    auto tasks = std::move(pending_);
    pending_.clear();
    for (auto& task : tasks) task();
  }

  const Date now_ = instant("2025-03-31T10:00:00+02:00");
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(now_);
  std::shared_ptr<FakeRecentlyUsedFiles> files_ = std::make_shared<FakeRecentlyUsedFiles>(
      std::vector<FileUse>{{"/home/ana/a.txt", instant("2025-03-31T09:00:00+02:00")}});
  std::vector<std::function<void()>> pending_;
  const IndexPolicy policy_{{"/home/ana/Private"}, {}, {}};
};

// A list that cannot be read, with the path it failed on in its message.
class UnreadableFiles final : public RecentlyUsedFiles {
 public:
  std::vector<FileUse> uses() const override {
    throw std::filesystem::filesystem_error(
        "reading /home/ana/Private/plans.odt", "/home/ana/Private/plans.odt",
        std::make_error_code(std::errc::permission_denied));
  }
};

TEST_F(LastUsedDatesTest, aRefreshThatThrowsIsReportedWithItsCauseAndNoPath) {
  const testenv::FailureLines failures;
  const auto service = make(kHome, std::make_shared<UnreadableFiles>());
  service->current(policy_, now_);
  finishRefreshes();
  EXPECT_TRUE(service->current(policy_, now_ + 1s).empty());
  ASSERT_EQ(failures.lines().size(), 1U);
  const std::string line = failures.lines()[0];
  EXPECT_TRUE(line.starts_with("last used dates: reading them threw std::filesystem::"))
      << line;
  EXPECT_NE(line.find("(generic 13: Permission denied)"), std::string::npos) << line;
  EXPECT_EQ(line.find("plans"), std::string::npos) << line;
}

TEST_F(LastUsedDatesTest, aSearchNeverWaitsAndOneRefreshRunsAtATime) {
  const auto service = make();
  EXPECT_TRUE(service->current(policy_, now_).empty());
  EXPECT_EQ(pending_.size(), 1u);
  EXPECT_TRUE(service->current(policy_, now_ + 1s).empty()) << "the refresh still runs";
  EXPECT_EQ(pending_.size(), 1u);

  finishRefreshes();
  const auto dates = service->current(policy_, now_ + 2s);
  EXPECT_EQ(dates.size(), 1u);
  EXPECT_EQ(dates.at("/home/ana/a.txt"), instant("2025-03-31T09:00:00+02:00"));
  EXPECT_TRUE(pending_.empty());
}

TEST_F(LastUsedDatesTest, theMapStaysFreshForFiveMinutesAfterARefreshFinished) {
  const auto service = make();
  service->current(policy_, now_);
  clock_->advance(20s);  // the refresh finishes 20 seconds after it began
  finishRefreshes();
  const Date finished = now_ + 20s;

  files_->setUses({});  // nothing readable any more
  EXPECT_EQ(service->current(policy_, finished + 299s).size(), 1u);
  EXPECT_TRUE(pending_.empty());

  EXPECT_EQ(service->current(policy_, finished + 300s).size(), 1u) << "stale, still served";
  ASSERT_EQ(pending_.size(), 1u);
  clock_->set(finished + 300s);
  finishRefreshes();
  EXPECT_TRUE(service->current(policy_, finished + 301s).empty()) << "replaced whole";
  EXPECT_TRUE(pending_.empty());
  service->current(policy_, finished + 600s);
  EXPECT_EQ(pending_.size(), 1u) << "the next attempt comes 300 seconds later";
}

TEST_F(LastUsedDatesTest, clearingEmptiesTheMapAndStartsAFreshRead) {
  const auto service = make();
  service->current(policy_, now_);
  finishRefreshes();

  service->clear();
  EXPECT_TRUE(service->current(policy_, now_ + 1s).empty());
  EXPECT_EQ(pending_.size(), 1u);

  service->clear();  // while that refresh runs
  finishRefreshes();
  EXPECT_EQ(service->current(policy_, now_ + 2s).size(), 1u)
      << "the running refresh stored its map";
}

TEST_F(LastUsedDatesTest, onlyRecentFilesInsideHomeThatThePolicyAllowsCount) {
  files_->setUses({
      {"/home/ana/today.txt", instant("2025-03-31T08:00:00+02:00")},
      {"/home/ana/Private/today.txt", instant("2025-03-31T08:00:00+02:00")},
      {"/home/ana/forty-days.txt", now_ - 40 * 24h},
      {"/home/ana/local-midnight.txt", instant("2025-03-01T00:00:00+01:00")},
      {"/home/ana/half-past-midnight.txt", instant("2025-03-01T00:30:00+01:00")},
      {"/home/ana/just-before.txt", instant("2025-02-28T23:59:59+01:00")},
      {"/home/anabel/today.txt", instant("2025-03-31T08:00:00+02:00")},
      {"/srv/today.txt", instant("2025-03-31T08:00:00+02:00")},
      {"/home/ana/twice.txt", instant("2025-03-20T08:00:00+01:00")},
      {"/home/ana/twice.txt", instant("2025-03-10T08:00:00+01:00")},
  });
  const auto dates = make()->query(policy_);

  std::vector<std::string> paths;
  for (const auto& [path, date] : dates) paths.push_back(path);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/home/ana/half-past-midnight.txt",
                                             "/home/ana/local-midnight.txt", "/home/ana/today.txt",
                                             "/home/ana/twice.txt"}))
      << "the window opens at local midnight 30 days ago (" << kZone << ")";
  EXPECT_EQ(dates.at("/home/ana/twice.txt"), instant("2025-03-10T08:00:00+01:00"))
      << "a later entry replaces an earlier one";
}

std::string fixtureWithHome(const std::string& home) {
  std::ifstream in(std::filesystem::path(MIVORA_TEST_FIXTURES) / "ranking/recently-used.xbel");
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  for (auto at = text.find("@HOME@"); at != std::string::npos; at = text.find("@HOME@", at)) {
    text.replace(at, 6, home);
  }
  return text;
}

class RecentlyUsedXbelTest : public LastUsedDatesTest {
 protected:
  void SetUp() override {
    home_ = paths::home().string();
    file_ = paths::xdgDataHome() / "recently-used.xbel";
    std::filesystem::create_directories(file_.parent_path());
    std::ofstream(file_) << fixtureWithHome(home_);
  }
  void TearDown() override { std::filesystem::remove(file_); }

  std::string home_;
  std::filesystem::path file_;
};

TEST_F(RecentlyUsedXbelTest, aBookmarksLastUseIsItsNewestTime) {
  const auto uses = XbelRecentlyUsedFiles().uses();
  std::map<std::string, Date> byPath;
  for (const auto& use : uses) byPath[use.path] = use.lastUsed;

  EXPECT_EQ(byPath.size(), 5u) << "the web page is no file";
  EXPECT_EQ(byPath[home_ + "/Documents/report.pdf"], instant("2025-03-30T08:00:00+00:00"))
      << "visited is newest";
  EXPECT_EQ(byPath[home_ + "/Documents/Q3 notes.md"], instant("2025-03-31T07:00:00+00:00"))
      << "the newest application registration; a missing visited time is not taken as now";
  EXPECT_TRUE(byPath.contains("/etc/hosts"));
}

TEST_F(RecentlyUsedXbelTest, lastUsedDatesComeFromTheDesktopList) {
  const IndexPolicy policy({home_ + "/Private"}, {}, {});
  const auto service = make(home_, RecentlyUsedFiles::shared());
  service->current(policy, now_);
  finishRefreshes();
  const auto dates = service->current(policy, now_);

  EXPECT_EQ(dates.size(), 2u);
  EXPECT_EQ(dates.at(home_ + "/Documents/report.pdf"), instant("2025-03-30T08:00:00+00:00"));
  EXPECT_EQ(dates.at(home_ + "/Documents/Q3 notes.md"), instant("2025-03-31T07:00:00+00:00"));
}

// One bookmark of a recently-used list, its body given.
std::string xbelWithBookmark(const std::string& attributes, const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks">
<bookmark href="file:///home/ana/notes.txt" )" +
         attributes + ">" + body + "</bookmark></xbel>";
}

std::string nestedApplication(int levels, const std::string& modified) {
  std::string body;
  for (int level = 0; level < levels; ++level) body += "<info>";
  body += R"(<bookmark:application name="editor" modified=")" + modified + R"(" count="1"/>)";
  for (int level = 0; level < levels; ++level) body += "</info>";
  return body;
}

TEST(XbelRecentlyUsedFiles, damagedStampsAndDeepNestingNeitherCrashNorWrap) {
  struct Case {
    const char* name;
    std::string xbel;
    std::optional<Date> lastUsed;
  };
  const std::string app2025 = R"(<info><metadata><bookmark:applications>
      <bookmark:application name="editor" modified="2025-01-01T00:00:00Z" count="1"/>
      </bookmark:applications></metadata></info>)";
  const Case cases[] = {
      {"a visit after 2262 is dropped",
       xbelWithBookmark(R"(visited="2700-01-01T00:00:00Z")", app2025),
       instant("2025-01-01T00:00:00+00:00")},
      {"only a stamp after 2262", xbelWithBookmark(R"(modified="9999-12-31T00:00:00Z")", ""),
       std::nullopt},
      {"only a stamp before 1677", xbelWithBookmark(R"(visited="1600-01-01T00:00:00Z")", ""),
       std::nullopt},
      {"seconds past the clock's range",
       xbelWithBookmark("", R"(<info><metadata><bookmark:applications>
           <bookmark:application name="editor" timestamp="99999999999" count="1"/>
           </bookmark:applications></metadata></info>)"),
       std::nullopt},
      {"an application nested as deep as the list may", xbelWithBookmark("", nestedApplication(13, "2025-02-01T00:00:00Z")),
       instant("2025-02-01T00:00:00+00:00")},
      {"an application nested three hundred thousand levels deep",
       xbelWithBookmark("", nestedApplication(300'000, "2025-02-01T00:00:00Z")), std::nullopt},
  };
  const auto file = paths::xdgDataHome() / "xbel-cases" / "recently-used.xbel";
  std::filesystem::create_directories(file.parent_path());
  for (const Case& c : cases) {
    std::ofstream(file) << c.xbel;
    const auto uses = XbelRecentlyUsedFiles(file).uses();
    std::optional<Date> lastUsed;
    if (!uses.empty()) lastUsed = uses.front().lastUsed;
    EXPECT_EQ(uses.size(), c.lastUsed ? 1u : 0u) << c.name;
    EXPECT_EQ(lastUsed, c.lastUsed) << c.name;
  }
  std::filesystem::remove_all(file.parent_path());
}

// A list past its size cap, or nesting elements past its depth limit, gives no uses and is
// said once in the failure log, however often it is read.
TEST(XbelRecentlyUsedFiles, aListPastItsCapsIsRefusedWithOneLine) {
  const std::string fixture = fixtureWithHome("/home/ana");
  std::string padding;
  while (padding.size() <= XbelRecentlyUsedFiles::kMaxListBytes) {
    padding += R"(<bookmark href="file:///home/ana/pad.txt" visited="2025-01-01T00:00:00Z"/>)"
               "\n";
  }
  const struct {
    const char* name;
    std::string xbel;
    const char* said;
  } cases[] = {
      {"larger", fixture.substr(0, fixture.rfind("</xbel>")) + padding + "</xbel>",
       "is larger than 16 MB (17 MB)"},
      {"deeper", xbelWithBookmark("", nestedApplication(14, "2025-02-01T00:00:00Z")),
       "nests elements deeper than 16 levels"},
  };
  for (const auto& each : cases) {
    const auto file = paths::xdgDataHome() / "xbel-caps" / each.name / "recently-used.xbel";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << each.xbel;
    const testenv::FailureLines failures;
    EXPECT_TRUE(XbelRecentlyUsedFiles(file).uses().empty()) << each.name;
    EXPECT_TRUE(XbelRecentlyUsedFiles(file).uses().empty()) << each.name;
    ASSERT_EQ(failures.lines().size(), 1u) << each.name;
    EXPECT_NE(failures.lines().front().find(each.said), std::string::npos)
        << failures.lines().front();
  }
  std::filesystem::remove_all(paths::xdgDataHome() / "xbel-caps");
}

TEST(XbelRecentlyUsedFiles, aMissingListGivesNoUses) {
  EXPECT_TRUE(XbelRecentlyUsedFiles(std::filesystem::path("/nonexistent/recently-used.xbel"))
                  .uses()
                  .empty());
}

}  // namespace
}  // namespace mivora
