#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "NamedRows.h"
#include "core/model/CapabilityRegistry.h"
#include "core/model/MivoraQueryExecutor.h"
#include "core/runtime/ThreadPool.h"
#include "probe/FakeCapability.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using Plan = MivoraQueryPlan;
using probe::FakeCapability;

Date at(int seconds) { return Date(std::chrono::seconds(seconds)); }

SearchCandidate candidate(std::string id, std::string title = "",
                          std::optional<Date> modified = std::nullopt,
                          std::optional<Date> lastOpened = std::nullopt,
                          std::optional<Date> created = std::nullopt) {
  return SearchCandidate({.id = std::move(id),
                          .title = std::move(title),
                          .createdAt = created,
                          .modifiedAt = modified,
                          .lastOpenedAt = lastOpened});
}

std::vector<std::string> ids(const std::vector<SearchCandidate>& list) {
  std::vector<std::string> result;
  for (const auto& item : list) result.push_back(item.id());
  return result;
}

std::vector<std::string> titles(const std::vector<SearchCandidate>& list) {
  std::vector<std::string> result;
  for (const auto& item : list) result.push_back(item.title());
  return result;
}

// Records what it was asked, answers fixed candidates.
class RecordingCapability final : public MivoraCapability {
 public:
  RecordingCapability(std::string id, std::vector<SearchCandidate> answer)
      : id_(std::move(id)), answer_(std::move(answer)) {}
  const std::string& id() const override { return id_; }
  const std::string& displayName() const override { return id_; }
  std::vector<SearchCandidate> fetchCandidates(std::string_view query, const SearchIntent& intent,
                                               const CapabilitySlots& slots, const SearchContext&,
                                               std::stop_token) const override {
    std::lock_guard lock(mutex_);
    calls_.push_back({std::string(query), intent, slots});
    return answer_;
  }
  struct Call {
    std::string query;
    SearchIntent intent;
    CapabilitySlots slots;
  };
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::string id_;
  std::vector<SearchCandidate> answer_;
  mutable std::mutex mutex_;
  mutable std::vector<Call> calls_;
};

class MivoraQueryExecutorTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeCapability> fake(std::string id, std::chrono::milliseconds delay,
                                       std::vector<SearchCandidate> answer) {
    auto capability = std::make_shared<FakeCapability>(std::move(id), delay, std::move(answer));
    registry.registerCapability(capability);
    return capability;
  }
  std::vector<SearchCandidate> run(Plan::Arguments arguments, const SearchContext& context = {}) {
    return MivoraQueryExecutor(registry).fetch(Plan(std::move(arguments)), "typed text", context);
  }

  CapabilityRegistry registry;
};

TEST_F(MivoraQueryExecutorTest, asksOnlyRegisteredCapabilitiesAndNamesThemInTheSourcesSlot) {
  auto files = std::make_shared<RecordingCapability>("file_search", std::vector{candidate("/a")});
  registry.registerCapability(files);

  const auto result = run({.capabilityIDs = {"file_search", "not_registered"}, .terms = {"report"}});

  EXPECT_EQ(ids(result), std::vector<std::string>{"/a"});
  ASSERT_EQ(files->calls().size(), 1u);
  EXPECT_EQ(files->calls()[0].query, "typed text");
  EXPECT_EQ(files->calls()[0].slots,
            (CapabilitySlots{{"sources", "file_search"}, {"target", "report"}}));
  EXPECT_EQ(files->calls()[0].intent.keywords, std::vector<std::string>{"report"});
}

TEST_F(MivoraQueryExecutorTest, slotsCarryOnlyValuesThatArePresent) {
  struct Row {
    const char* name;
    Plan::Arguments plan;
    CapabilitySlots expected;
  };
  const std::vector<Row> rows = {
      {"nothing but sources", {.capabilityIDs = {"file_search"}}, {{"sources", "file_search"}}},
      {"open-with application wins over application",
       {.capabilityIDs = {"file_search", "open_with"},
        .constraints = {.application = "Mail", .openWithApplication = "Cursor"}},
       {{"sources", "file_search,open_with"}, {"app", "Cursor"}}},
      {"application when no open-with",
       {.capabilityIDs = {"file_search"}, .constraints = {.application = "Mail"}},
       {{"sources", "file_search"}, {"app", "Mail"}}},
      {"terms, anchors and activity",
       {.capabilityIDs = {"contextual_mivora"},
        .terms = {"budget", "sheet"},
        .anchorTerms = {"standup", "meeting"},
        .constraints = {.activity = Plan::Activity::downloaded}},
       {{"sources", "contextual_mivora"},
        {"target", "budget sheet"},
        {"anchor", "standup meeting"},
        {"activity", "downloaded"}}},
  };
  for (const auto& row : rows) {
    const Plan validated = Plan(row.plan).validated(registry);
    EXPECT_EQ(MivoraQueryExecutor::slots(validated), row.expected) << row.name;
  }
}

TEST_F(MivoraQueryExecutorTest, firstCandidatePerIdWinsInOrderOfFinishingNotPlanOrder) {
  fake("file_search", 150ms, {candidate("shared", "from files"), candidate("/only-files")});
  fake("app_launcher", 0ms, {candidate("shared", "from apps"), candidate("shared", "again")});

  const auto result = run({.capabilityIDs = {"file_search", "app_launcher"}});

  EXPECT_EQ(titles(result), (std::vector<std::string>{"from apps", ""}));
  EXPECT_EQ(ids(result), (std::vector<std::string>{"shared", "/only-files"}));
}

TEST_F(MivoraQueryExecutorTest, emptyOrUnregisteredPlanYieldsNothing) {
  EXPECT_TRUE(run({.capabilityIDs = {}}).empty());
  EXPECT_TRUE(run({.capabilityIDs = {"nope", "File_Search"}}).empty());
}

TEST_F(MivoraQueryExecutorTest, builtInStandInsAnswerNothing) {
  EXPECT_TRUE(run({.capabilityIDs = {"file_search", "app_launcher", "clipboard"}}).empty());
}

struct OrderingRow {
  const char* name;
  Plan::Ordering ordering;
  Plan::Cardinality cardinality;
  std::vector<std::string> expected;
};

class ExecutorOrderingTest : public ::testing::TestWithParam<OrderingRow> {};

// Merged order: undated, created-only, modified, opened-late-but-modified-early.
std::vector<SearchCandidate> datedCandidates() {
  return {candidate("undated"), candidate("created", "", std::nullopt, std::nullopt, at(300)),
          candidate("modified", "", at(200)), candidate("opened", "", at(100), at(400))};
}

TEST_P(ExecutorOrderingTest, ordersStablyAndCaps) {
  const auto& row = GetParam();
  const auto result =
      MivoraQueryExecutor::orderedAndCapped(datedCandidates(), row.ordering, row.cardinality, {});
  EXPECT_EQ(ids(result), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExecutorOrderingTest,
    ::testing::Values(
        OrderingRow{"newestTakesLastOpenedOverModifiedOverCreated", Plan::Ordering::newest,
                    Plan::Cardinality::all, {"opened", "created", "modified", "undated"}},
        OrderingRow{"newestOne", Plan::Ordering::newest, Plan::Cardinality::one, {"opened"}},
        OrderingRow{"lastIsNewest", Plan::Ordering::last, Plan::Cardinality::few,
                    {"opened", "created", "modified", "undated"}},
        OrderingRow{"oldestPutsUndatedFirst", Plan::Ordering::oldest, Plan::Cardinality::all,
                    {"undated", "modified", "created", "opened"}},
        OrderingRow{"firstIsOldest", Plan::Ordering::first, Plan::Cardinality::one, {"undated"}},
        OrderingRow{"relevanceKeepsEverythingInMergedOrder", Plan::Ordering::relevance,
                    Plan::Cardinality::one, {"undated", "created", "modified", "opened"}}),
    rowName);

TEST(ExecutorOrdering, mostFrequentUsesUsageCountsAndKeepsTiesInMergedOrder) {
  std::vector<SearchCandidate> list = {candidate("a"), candidate("b"), candidate("c"), candidate("d")};
  SearchContext context;
  context.usageCounts = {{"c", 5}, {"b", 2}, {"d", 2}};
  const auto result = MivoraQueryExecutor::orderedAndCapped(
      list, Plan::Ordering::mostFrequent, Plan::Cardinality::all, context);
  EXPECT_EQ(ids(result), (std::vector<std::string>{"c", "b", "d", "a"}));

  const auto unchanged = MivoraQueryExecutor::orderedAndCapped(
      list, Plan::Ordering::mostFrequent, Plan::Cardinality::one, SearchContext{});
  EXPECT_EQ(ids(unchanged), std::vector<std::string>{"a"});
}

TEST(ExecutorOrdering, longestSessionReadsTheRecordedDuration) {
  auto withDuration = [](std::string id, std::optional<std::string> seconds) {
    auto item = candidate(std::move(id));
    if (seconds) item.metadata()["sessionDuration"] = *seconds;
    return item;
  };
  const std::vector<SearchCandidate> list = {
      withDuration("missing", std::nullopt), withDuration("sixty", "60"),
      withDuration("padded", " 120"),        withDuration("ninety", "90.5"),
      withDuration("garbage", "long"),
  };
  const auto result = MivoraQueryExecutor::orderedAndCapped(
      list, Plan::Ordering::longestSession, Plan::Cardinality::all, {});
  EXPECT_EQ(ids(result),
            (std::vector<std::string>{"ninety", "sixty", "missing", "padded", "garbage"}));
}

TEST(ExecutorCaps, cardinalityKeepsOneFewManyOrAll) {
  std::vector<SearchCandidate> many;
  for (int i = 0; i < 60; ++i) many.push_back(candidate("c" + std::to_string(i)));
  const std::vector<std::pair<Plan::Cardinality, std::size_t>> rows = {
      {Plan::Cardinality::one, 1}, {Plan::Cardinality::few, 10},
      {Plan::Cardinality::many, 50}, {Plan::Cardinality::all, 60}};
  for (const auto& [cardinality, size] : rows) {
    const auto result =
        MivoraQueryExecutor::orderedAndCapped(many, Plan::Ordering::newest, cardinality, {});
    EXPECT_EQ(result.size(), size) << toString(cardinality);
    EXPECT_EQ(result.front().id(), "c0") << "undated candidates keep their merged order";
  }
}

// Every planned capability must be running at the same moment, however few cores there are:
// each one waits until all of them have started.
TEST_F(MivoraQueryExecutorTest, capabilitiesOfOnePlanRunAtTheSameTime) {
  constexpr int kCapabilities = 11;
  struct Rendezvous {
    std::mutex mutex;
    std::condition_variable allArrived;
    int arrived = 0;
  };
  auto rendezvous = std::make_shared<Rendezvous>();

  class WaitingCapability final : public MivoraCapability {
   public:
    WaitingCapability(std::string id, std::shared_ptr<Rendezvous> rendezvous)
        : id_(std::move(id)), rendezvous_(std::move(rendezvous)) {}
    const std::string& id() const override { return id_; }
    const std::string& displayName() const override { return id_; }
    std::vector<SearchCandidate> fetchCandidates(std::string_view, const SearchIntent&,
                                                 const CapabilitySlots&, const SearchContext&,
                                                 std::stop_token) const override {
      std::unique_lock lock(rendezvous_->mutex);
      ++rendezvous_->arrived;
      rendezvous_->allArrived.notify_all();
      const bool together = rendezvous_->allArrived.wait_for(
          lock, 10s, [this] { return rendezvous_->arrived == kCapabilities; });
      if (!together) return {};
      return {candidate(id_)};
    }

   private:
    std::string id_;
    std::shared_ptr<Rendezvous> rendezvous_;
  };

  std::vector<std::string> planned;
  ThreadPool smallPool(/*maxWorkers=*/64);
  for (int i = 0; i < kCapabilities; ++i) {
    planned.push_back("source_" + std::to_string(i));
    registry.registerCapability(std::make_shared<WaitingCapability>(planned.back(), rendezvous));
  }
  const auto result =
      MivoraQueryExecutor(registry, smallPool).fetch(Plan({.capabilityIDs = planned}), "", {});
  EXPECT_EQ(result.size(), static_cast<std::size_t>(kCapabilities));
}

TEST_F(MivoraQueryExecutorTest, stopReachesCapabilitiesAndWhatArrivedIsStillReturned) {
  fake("file_search", 0ms, {candidate("/fast")});
  fake("app_launcher", 10s, {candidate("app::slow")});
  std::stop_source stop;
  std::thread canceller([&stop] {
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });

  const auto started = std::chrono::steady_clock::now();
  const auto result = MivoraQueryExecutor(registry).fetch(
      Plan({.capabilityIDs = {"file_search", "app_launcher"}}), "", {}, stop.get_token());
  canceller.join();

  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(ids(result), std::vector<std::string>{"/fast"});
}

// Answers nothing until it is stopped (or, should nothing stop it, for 20 s); then reads every
// argument it was given, as a source that notices its stop late would, and answers a row.
class StalledCapability final : public MivoraCapability {
 public:
  struct Seen {
    bool stopped = false;
    std::string query;
    std::vector<std::string> keywords;
    CapabilitySlots slots;
    std::optional<std::string> frontmostAppName;
  };

  explicit StalledCapability(std::string id) : id_(std::move(id)) {}
  const std::string& id() const override { return id_; }
  const std::string& displayName() const override { return id_; }
  std::vector<SearchCandidate> fetchCandidates(std::string_view query, const SearchIntent& intent,
                                               const CapabilitySlots& slots,
                                               const SearchContext& context,
                                               std::stop_token stop) const override {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, stop, 20s, [] { return false; });
    seen_ = Seen{stop.stop_requested(), std::string(query), intent.keywords, slots,
                 context.frontmostAppName};
    changed_.notify_all();
    return {candidate("late")};
  }
  // What it read once it went on, when it did within `patience`.
  std::optional<Seen> seen(std::chrono::seconds patience) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, patience, [this] { return seen_.has_value(); });
    return seen_;
  }

 private:
  std::string id_;
  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;
  mutable std::optional<Seen> seen_;  // guarded by mutex_
};

// A source that never answers costs the search its deadline, not its answer: the others' rows
// come back, the stalled one is stopped, and what it reads afterwards is its own copy of the
// search, not the caller's, which is gone by then.
TEST_F(MivoraQueryExecutorTest, aSourceThatDoesNotAnswerInTimeIsLeftOutAndStopped) {
  fake("file_search", 0ms, {candidate("/fast")});
  auto stalled = std::make_shared<StalledCapability>("calendar_events");
  registry.registerCapability(stalled);
  auto query = std::make_unique<std::string>("budget review for the board");
  auto context = std::make_unique<SearchContext>();
  context->frontmostAppName = "Text Editor";

  const auto result = MivoraQueryExecutor(registry).fetch(
      Plan({.capabilityIDs = {"file_search", "calendar_events"}, .terms = {"budget"}}), *query,
      *context);
  query->assign(query->size(), '#');
  query.reset();
  context.reset();

  EXPECT_EQ(ids(result), std::vector<std::string>{"/fast"});
  const auto seen = stalled->seen(30s);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->stopped);
  EXPECT_EQ(seen->query, "budget review for the board");
  EXPECT_EQ(seen->keywords, std::vector<std::string>{"budget"});
  EXPECT_EQ(seen->slots, (CapabilitySlots{{"sources", "file_search,calendar_events"},
                                          {"target", "budget"}}));
  EXPECT_EQ(seen->frontmostAppName, "Text Editor");
}

// Stalls its first search until it is stopped, then answers every later one at once.
class StallsOnceCapability final : public MivoraCapability {
 public:
  const std::string& id() const override { return id_; }
  const std::string& displayName() const override { return id_; }
  std::vector<SearchCandidate> fetchCandidates(std::string_view, const SearchIntent&,
                                               const CapabilitySlots&, const SearchContext&,
                                               std::stop_token stop) const override {
    std::unique_lock lock(mutex_);
    if (!stalled_) {
      stalled_ = true;
      stopped_.wait(lock, stop, [] { return false; });
      return {};
    }
    return {candidate("/answering-again")};
  }

 private:
  std::string id_ = "stalls_once";
  mutable std::mutex mutex_;
  mutable std::condition_variable_any stopped_;
  mutable bool stalled_ = false;  // guarded by mutex_
};

// A source left out of one search for not answering in time is asked by the next, and its rows
// are taken once it answers: nothing is held against it.
TEST_F(MivoraQueryExecutorTest, aSourceLeftOutOfOneSearchIsAskedAgainByTheNext) {
  fake("file_search", 0ms, {candidate("/fast")});
  registry.registerCapability(std::make_shared<StallsOnceCapability>());
  const MivoraQueryExecutor executor(registry, ThreadPool::shared(), 500ms);
  const Plan plan({.capabilityIDs = {"file_search", "stalls_once"}, .terms = {"budget"}});
  EXPECT_EQ(ids(executor.fetch(plan, "budget", {})), std::vector<std::string>{"/fast"});
  std::vector<std::string> later = ids(executor.fetch(plan, "budget", {}));
  std::ranges::sort(later);
  EXPECT_EQ(later, (std::vector<std::string>{"/answering-again", "/fast"}));
}

TEST(CapabilityRegistryTest, startsWithTheElevenBuiltInSourcesInOrder) {
  const CapabilityRegistry registry;
  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& capability : registry.allCapabilities()) {
    listed.emplace_back(capability->id(), capability->displayName());
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"browser_tab", "Browser Tab"},
      {"window_search", "Open Windows"},
      {"open_with", "Open With App"},
      {"code_search", "Code & Symbol Search"},
      {"file_search", "Files & Folders"},
      {"app_launcher", "Application Launcher"},
      {"system_action", "System Actions"},
      {"clipboard", "Clipboard History"},
      {"contextual_mivora", "Contextual Search"},
      {"calendar_events", "Calendar Events"},
      {"terminal_history", "Terminal History"},
  };
  EXPECT_EQ(listed, expected);
}

TEST(CapabilityRegistryTest, reRegisteringAnIdReplacesInPlaceAndNewIdsAppend) {
  CapabilityRegistry registry;
  auto replacement = std::make_shared<FakeCapability>("file_search", 0ms, std::vector<SearchCandidate>{});
  registry.registerCapability(replacement);
  registry.registerCapability(std::make_shared<FakeCapability>("extra", 0ms, std::vector<SearchCandidate>{}));

  const auto all = registry.allCapabilities();
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(all[4], replacement);
  EXPECT_EQ(all[11]->id(), "extra");
}

TEST(CapabilityRegistryTest, lookupIsExactAndCaseSensitive) {
  const CapabilityRegistry registry;
  EXPECT_NE(registry.capability("file_search"), nullptr);
  EXPECT_EQ(registry.capability("FILE_SEARCH"), nullptr);
  EXPECT_EQ(registry.capability("contextual"), nullptr);
}

}  // namespace
}  // namespace mivora
