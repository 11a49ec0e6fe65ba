#include "app/context/LiveContextReaders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>

namespace mivora {
namespace {

using namespace std::chrono_literals;

const DateInterval kRange{dateFromSecondsSince1970(1'700'000'000),
                          dateFromSecondsSince1970(1'700'003'600)};
const BrowserVisit kVisit{.title = "Invoice", .url = "https://example.com/invoice",
                          .date = kRange.start, .browser = "Firefox"};

TEST(LiveContextReadersTest, visitsReaderPassesItsArgumentsToTheHistorySearch) {
  std::optional<std::string> askedBrowser;
  std::vector<std::string> askedTerms;
  std::optional<DateInterval> askedRange;
  std::vector<std::string> askedExclusions;
  LiveContextReaders::HistoryReading reading{
      .profiles =
          [&](const std::optional<std::string>& browser) {
            askedBrowser = browser;
            return std::vector<BrowserProfile>{{.name = "Firefox"}};
          },
      .search =
          [&](const std::vector<BrowserProfile>& profiles, DateInterval range,
              const std::vector<std::string>& terms, const IndexPolicy& policy,
              const BrowserHistory::CancelTest& cancelled) {
            EXPECT_EQ(profiles.size(), 1u);
            EXPECT_FALSE(cancelled());
            askedRange = range;
            askedTerms = terms;
            askedExclusions = policy.excludedFolders;
            return BrowserHistoryResult{.visits = {kVisit}, .notices = {"cut short"}};
          },
  };
  const auto visits = LiveContextReaders::visitsReader(std::move(reading));
  const IndexPolicy policy({"/home/u/private"}, {}, {});
  const BrowserHistoryResult result = visits(kRange, {"invoice"}, policy, "Firefox", {});
  EXPECT_EQ(result.visits, std::vector{kVisit});
  EXPECT_EQ(result.notices, std::vector<std::string>{"cut short"});
  EXPECT_EQ(askedBrowser, "Firefox");
  EXPECT_EQ(askedTerms, std::vector<std::string>{"invoice"});
  EXPECT_EQ(askedRange, kRange);
  EXPECT_EQ(askedExclusions, std::vector<std::string>{"/home/u/private"});
}

TEST(LiveContextReadersTest, cancellingTheCallerStopsTheReadAndKeepsWhatItFound) {
  std::latch searching(1);
  std::atomic<bool> sawCancel = false;
  LiveContextReaders::HistoryReading reading{
      .profiles = [](const auto&) { return std::vector<BrowserProfile>{}; },
      .search =
          [&](const auto&, DateInterval, const auto&, const IndexPolicy&,
              const BrowserHistory::CancelTest& cancelled) {
            searching.count_down();
            // Bounded, so a reader that never forwards the stop fails instead of hanging.
            const auto giveUp = std::chrono::steady_clock::now() + 30s;
            while (!cancelled() && std::chrono::steady_clock::now() < giveUp) {
              std::this_thread::sleep_for(1ms);
            }
            sawCancel = cancelled();
            return BrowserHistoryResult{.visits = {kVisit}};
          },
  };
  const auto visits = LiveContextReaders::visitsReader(std::move(reading));
  std::stop_source caller;
  auto answer = std::async(std::launch::async, [&] {
    return visits(kRange, {}, IndexPolicy::defaultPolicy(), std::nullopt, caller.get_token());
  });
  searching.wait();
  caller.request_stop();
  const BrowserHistoryResult result = answer.get();
  EXPECT_TRUE(sawCancel);
  EXPECT_EQ(result.visits, std::vector{kVisit});
}

TEST(LiveContextReadersTest, aSearchThatThrowsFindsNothing) {
  LiveContextReaders::HistoryReading reading{
      .profiles = [](const auto&) -> std::vector<BrowserProfile> {
        throw std::runtime_error("unreadable");
      },
      .search = [](const auto&, DateInterval, const auto&, const IndexPolicy&,
                   const BrowserHistory::CancelTest&) { return BrowserHistoryResult{.visits = {kVisit}}; },
  };
  const auto visits = LiveContextReaders::visitsReader(std::move(reading));
  EXPECT_TRUE(visits(kRange, {}, IndexPolicy::defaultPolicy(), std::nullopt, {}).visits.empty());
}

}  // namespace
}  // namespace mivora
