#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/FailureReport.h"
#include "core/runtime/FailureReportStream.h"
#include "core/runtime/FanOut.h"
#include "core/runtime/ThreadPool.h"
#include "runtime/FailureLines.h"

namespace mivora {
namespace {

constexpr auto rowName = [](const auto& info) { return std::string(info.param.name); };

std::uint64_t sharedCount(std::string_view component) {
  const FailureReport::Counts counts = FailureReport::shared().counts();
  const auto found = counts.find(component);
  return found == counts.end() ? 0 : found->second;
}

TEST(FailureReportTest, theLogGetsEachFailureAsOneLine) {
  FailureReport report;
  std::vector<std::string> lines;
  report.setLogOutput([&lines](std::string_view line) { lines.emplace_back(line); });
  report.note("file index", "statement failed (SQLite code 5)");
  report.setLogOutput(nullptr);
  report.note("thread pool", "a task threw");
  EXPECT_EQ(lines, std::vector<std::string>{"file index: statement failed (SQLite code 5)"});
}

// A cause names the kind of failure, never the text an exception carries, which may hold a
// path, a query or a file's contents.
TEST(FailureReportTest, aCauseIsTheExceptionsTypeAndErrorCodeNeverItsText) {
  const std::string secret = "/home/ana/taxes-2025.ods";
  EXPECT_EQ(failureCause(std::runtime_error(secret)), "std::runtime_error");
  const std::filesystem::filesystem_error missing(
      secret, secret, std::make_error_code(std::errc::no_such_file_or_directory));
  const std::string cause = failureCause(missing);
  EXPECT_NE(cause.find("filesystem_error (generic 2: No such file or directory)"),
            std::string::npos)
      << cause;
  EXPECT_EQ(cause.find("taxes"), std::string::npos) << cause;
  const auto causeOfThrown = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return currentFailureCause();
    }
    return std::string();
  };
  EXPECT_EQ(causeOfThrown(std::invalid_argument(secret)), "std::invalid_argument");
  EXPECT_EQ(causeOfThrown(42), "an exception that is no std::exception");
}

TEST(FailureReportTest, countsEachComponentApart) {
  FailureReport report;
  report.note("file index", "statement failed (SQLite code 1)");
  report.note("thread pool", "a task threw");
  report.note("file index", "statement failed (SQLite code 5)");
  EXPECT_EQ(report.counts(), (FailureReport::Counts{{"file index", 2}, {"thread pool", 1}}));
}

struct CountsLineRow {
  const char* name;
  std::vector<std::string> noted;
  std::string line;
};

const CountsLineRow kCountsLineRows[] = {
    {"nothingNoted", {}, "failures got past: none\n"},
    {"oneComponent", {"records store"}, "failures got past: records store 1\n"},
    {"componentsByName",
     {"thread pool", "file index", "thread pool"},
     "failures got past: file index 1, thread pool 2\n"},
};

class FailureReportCountsLineTest : public testing::TestWithParam<CountsLineRow> {};

TEST_P(FailureReportCountsLineTest, writesEveryComponentWithItsCountOnOneLine) {
  FailureReport report;
  for (const std::string& component : GetParam().noted) report.note(component, "failed");
  std::ostringstream output;
  report.writeCounts(output);
  EXPECT_EQ(output.str(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Rows, FailureReportCountsLineTest, testing::ValuesIn(kCountsLineRows),
                         rowName);

TEST(FailureReportTest, writesADebugLinePerFailureOnlyWhileAnOutputIsSet) {
  FailureReport report;
  std::ostringstream debug;
  report.note("app catalog", "discovering the applications threw");
  report.setDebugOutput(&debug);
  report.note("file index", "statement failed (SQLite code 11)");
  report.setDebugOutput(nullptr);
  report.note("file index", "statement failed (SQLite code 11)");
  EXPECT_EQ(debug.str(), "file index: statement failed (SQLite code 11)\n");
  EXPECT_EQ(report.counts().at("file index"), 2u);
}

TEST(FailureReportTest, writesToTheDebugOutputOnlyTheAreasItWasGiven) {
  FailureReport report;
  std::ostringstream debug;
  report.setDebugOutput(&debug, DebugAreas::parse("mail,index"));
  report.note("thread pool", "a task threw");
  report.note("mail library", "building the index threw");
  report.note("file index", "statement failed (SQLite code 11)");
  std::vector<std::string> logged;
  report.setLogOutput([&logged](std::string_view line) { logged.emplace_back(line); });
  report.note("activity history", "searching the evidence threw");
  report.setLogOutput(nullptr);
  report.setDebugOutput(nullptr);
  EXPECT_EQ(debug.str(),
            "mail library: building the index threw\n"
            "file index: statement failed (SQLite code 11)\n");
  EXPECT_EQ(logged, std::vector<std::string>{"activity history: searching the evidence threw"})
      << "the log gets every area";
  EXPECT_EQ(report.counts().size(), 4u) << "every failure is counted";
}

TEST(FailureReportTest, aStreamNotesEachEndedLineWhenFlushed) {
  const testenv::FailureLines failures;
  FailureReportStream stream("hot key");
  stream << "Alt+Space is taken" << '\n' << "Orvanta stays in the tray";
  EXPECT_TRUE(failures.lines().empty()) << "nothing before a flush";
  stream << std::endl;
  stream << "half a line" << std::flush;
  EXPECT_EQ(failures.lines(),
            (std::vector<std::string>{"hot key: Alt+Space is taken",
                                      "hot key: Orvanta stays in the tray"}));
}

TEST(FailureReportTest, losesNoFailureNotedByManyThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kNotesPerThread = 1000;
  FailureReport report;
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&report, t] {
      for (int i = 0; i < kNotesPerThread; ++i) report.note(t % 2 == 0 ? "even" : "odd", "x");
    });
  }
  threads.clear();  // joins
  EXPECT_EQ(report.counts(), (FailureReport::Counts{{"even", kThreads / 2 * kNotesPerThread},
                                                    {"odd", kThreads / 2 * kNotesPerThread}}));
}

// Other tests' background work may note failures of its own meanwhile, so these count at least
// the one they cause.
TEST(FailureReportTest, aPoolTaskThatThrowsIsCountedAndTheWorkerGoesOn) {
  const std::uint64_t before = sharedCount("thread pool");
  ThreadPool pool(/*maxWorkers=*/1);
  std::promise<void> ranAfter;
  pool.submit([] { throw std::runtime_error("lost"); });
  pool.submit([&ranAfter] { ranAfter.set_value(); });
  ranAfter.get_future().wait();
  EXPECT_GT(sharedCount("thread pool"), before);
}

TEST(FailureReportTest, aFanOutJobThatThrowsIsCountedAndGivesNoResult) {
  const std::uint64_t before = sharedCount("fan-out");
  ThreadPool pool;
  std::vector<std::function<int()>> jobs = {[]() -> int { throw std::runtime_error("lost"); },
                                            [] { return 2; }};
  std::vector<int> results;
  fanOutAndWait<int>(pool, std::move(jobs), [&](int&& value) { results.push_back(value); });
  EXPECT_EQ(results, std::vector<int>{2});
  EXPECT_GT(sharedCount("fan-out"), before);
}

}  // namespace
}  // namespace mivora
