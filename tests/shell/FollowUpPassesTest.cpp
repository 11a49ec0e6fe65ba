#include "core/shell/FollowUpPasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "core/contextual/ContextDateText.h"
#include "core/contextual/ContextualStages.h"
#include "core/runtime/ManualMainLoop.h"
#include "core/shell/LiveContextualSearch.h"
#include "core/understanding/planning/IntentDescription.h"
#include "model/TestSettings.h"
#include "shell/FakeLocalAIHealth.h"
#include "shell/ShellTestCandidates.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using shelltest::candidate;
using shelltest::FakeHealth;
using shelltest::file;
using shelltest::ids;

// Answers with a prepared result, or throws when none is prepared.
class FakeReranker final : public LocalModelReranker {
 public:
  RerankResult rerank(const std::string&, const SearchIntent&,
                      const std::vector<SearchCandidate>& candidates,
                      const SearchContext&) override {
    ++calls;
    received = ids(candidates);
    if (duringRun) duringRun();
    if (!answer) throw std::runtime_error("worker gone");
    return *answer;
  }
  std::optional<RerankResult> answer;
  std::function<void()> duringRun;
  int calls = 0;
  std::vector<std::string> received;
};

class RecordingContextualSearch final : public ContextualSearchService {
 public:
  std::optional<Date> anchor(const ContextualMivora&, const std::vector<ChoiceRecord>& choices,
                             Date) override {
    ++anchorAsks;
    if (choices.empty()) return std::nullopt;
    return choices.front().date;
  }
  ContextSearchResult enrich(const ContextualMivora&, const std::vector<SearchCandidate>& baseline,
                             std::optional<Date> anchor, const ContextSourceOptions&, Date,
                             std::stop_token stop) override {
    stopSeen = stop;
    baselineSeen = ids(baseline);
    anchorSeen = anchor;
    if (duringRun) duringRun();
    std::vector<SearchCandidate> merged = {file("/home/ana/context.txt")};
    merged.insert(merged.end(), baseline.begin(), baseline.end());
    return {merged, notice};
  }
  std::string notice = "Files around your standup";
  std::function<void()> duringRun;
  int anchorAsks = 0;
  std::vector<std::string> baselineSeen;
  std::optional<Date> anchorSeen;
  std::stop_token stopSeen;
};

RerankResult localOrder(LocalRerankReason reason, std::vector<SearchCandidate> rows) {
  RerankResult result;
  result.candidates = std::move(rows);
  result.localReason = reason;
  return result;
}

class FollowUpPassesTest : public ::testing::Test {
 protected:
  FollowUpPassesTest() { settings->setVizaAssistanceEnabled(true); }

  FollowUpPasses make() {
    FollowUpPasses::Environment env;
    env.mainLoop = &loop;
    env.runInBackground = inlineRunner();
    env.clock = std::make_shared<ManualClock>();
    env.settings = settings;
    env.rank = [](std::vector<SearchCandidate> rows, const SearchIntent&, const SearchContext&,
                  bool, std::stop_token) {
      std::reverse(rows.begin(), rows.end());
      return rows;
    };
    env.contextual = engine ? engine : contextual;
    env.choiceRecords = [this] { return choices; };
    env.health = health;
    env.reranker = reranker;
    FollowUpPasses::Host host;
    host.searchGeneration = [this] { return generation; };
    host.publishReordered = [this](std::vector<SearchCandidate> rows) {
      shown = std::move(rows);
      ++publishes;
    };
    host.setSearching = [this](bool on) { searching = on; };
    host.resultsText = [this] { return std::to_string(shown.size()) + " results"; };
    host.setStatusMessage = [this](std::string text) { status = std::move(text); };
    host.setIntentLine = [this](std::optional<std::string> line) { intentLine = line; };
    host.setActiveRerankSource = [this](RerankSource source) { rerankSource = source; };
    host.mark = [this](std::string_view stage) { stages.emplace_back(stage); };
    host.finished = [this] { ++finishes; };
    host.holdSettling = [this] { return lateSteps.hold(generation); };
    return FollowUpPasses(env, host);
  }

  FollowUpPasses::Inputs inputs(std::vector<SearchCandidate> rows) {
    FollowUpPasses::Inputs in;
    in.queryText = "report";
    in.generation = generation;
    in.resultList = rows;
    in.mergedList = rows;
    shown = rows;
    status = std::to_string(rows.size()) + " results";
    return in;
  }

  ManualMainLoop loop;
  std::shared_ptr<UserSettings> settings = settingsWith();
  std::shared_ptr<FakeHealth> health = std::make_shared<FakeHealth>();
  std::shared_ptr<FakeReranker> reranker = std::make_shared<FakeReranker>();
  std::shared_ptr<RecordingContextualSearch> contextual =
      std::make_shared<RecordingContextualSearch>();
  // The contextual search the passes use instead of `contextual` when set.
  std::shared_ptr<ContextualSearchService> engine;
  std::vector<ChoiceRecord> choices;
  std::uint64_t generation = 5;
  std::vector<SearchCandidate> shown;
  int publishes = 0;
  bool searching = true;
  std::string status;
  std::optional<std::string> intentLine;
  RerankSource rerankSource = RerankSource::local;
  std::vector<std::string> stages;
  int finishes = 0;
  WorkHolds lateSteps{&loop, [](std::uint64_t) {}};
};

const std::vector<SearchCandidate> kTwoFiles = {file("/home/ana/a.txt", 0.5),
                                                file("/home/ana/b.txt", 0.4)};

TEST_F(FollowUpPassesTest, localOrdersLeaveOrDoubtTheLocalAIHealthByTheirReason) {
  struct Row {
    std::string name;
    std::optional<LocalRerankReason> reason;  // none: the reranker throws
    bool marksNotWorking;
    bool rechecksHealth;
    // The health state when the rerank returns; it was working when the rerank started.
    LocalAIStatus::State stateOnReturn = LocalAIStatus::State::working;
  };
  const std::vector<Row> rows = {
      {"switchedOff", LocalRerankReason::off, false, false},
      {"poolTooSmall", LocalRerankReason::smallPool, false, false},
      {"lowScore", LocalRerankReason::lowScore, false, false},
      {"pausedUnderMemoryPressure", LocalRerankReason::paused, false, false},
      {"scoringFailed", LocalRerankReason::scoringFailed, true, true},
      {"notModelBacked", LocalRerankReason::notModelBacked, true, true},
      {"unexplainedLocalOrder", LocalRerankReason::none, true, true},
      {"threw", std::nullopt, true, true},
      {"scoringFailedWhileAlreadyChecking", LocalRerankReason::scoringFailed, false, true,
       LocalAIStatus::State::checking},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    health->current = {LocalAIStatus::State::working, ""};
    health->refreshes = 0;
    reranker->duringRun = [this, state = row.stateOnReturn] { health->current = {state, ""}; };
    reranker->answer.reset();
    if (row.reason) reranker->answer = localOrder(*row.reason, kTwoFiles);
    FollowUpPasses passes = make();
    passes.start(inputs(kTwoFiles));
    int publishesBefore = publishes;
    std::string statusBefore = status;
    loop.runPending();

    EXPECT_EQ(reranker->calls > 0, true);
    EXPECT_EQ(publishes, publishesBefore);  // the list shown is never touched
    EXPECT_EQ(status, statusBefore);
    if (row.marksNotWorking) {
      EXPECT_EQ(health->current, LocalAIStatus::notWorking("It stopped while searching."));
    } else {
      EXPECT_EQ(health->current.state, row.stateOnReturn);
    }
    EXPECT_EQ(health->refreshes, row.rechecksHealth ? 1 : 0);
  }
}

TEST_F(FollowUpPassesTest, aLocalModelOrderIsPublishedWithAClearTopHitKeptFirst) {
  std::vector<SearchCandidate> rows = {file("/home/ana/top.txt", 0.85),
                                       file("/home/ana/second.txt", 0.55),
                                       file("/home/ana/third.txt", 0.5)};
  RerankResult order;
  order.source = RerankSource::viza;
  order.candidates = {rows[2], rows[0], rows[1]};
  reranker->answer = order;
  FollowUpPasses passes = make();
  passes.start(inputs(rows));
  loop.runPending();
  EXPECT_EQ(ids(shown), (std::vector<std::string>{"/home/ana/top.txt", "/home/ana/third.txt",
                                                  "/home/ana/second.txt"}));
  EXPECT_EQ(rerankSource, RerankSource::viza);
  EXPECT_EQ(status, "3 results \u00B7 ranked by Local AI");
  EXPECT_EQ(stages, std::vector<std::string>{"localAI"});
  EXPECT_EQ(finishes, 1);
}

// The rerank runs on after the search call has ended: it holds the search's settling until its
// order is shown, or dropped when the query changed meanwhile.
TEST_F(FollowUpPassesTest, theRerankHoldsTheSettlingUntilItsOrderIsShownOrDropped) {
  for (const bool typedMeanwhile : {false, true}) {
    SCOPED_TRACE(typedMeanwhile ? "typed meanwhile" : "order shown");
    RerankResult order;
    order.source = RerankSource::viza;
    order.candidates = {kTwoFiles[1], kTwoFiles[0]};
    reranker->answer = order;
    FollowUpPasses passes = make();
    passes.start(inputs(kTwoFiles));
    ASSERT_EQ(finishes, 1) << "the search call has ended";
    EXPECT_TRUE(lateSteps.isHeld(generation));
    if (typedMeanwhile) passes.cancelRerank();

    loop.runPending();  // the order is applied or dropped; the hold's release is posted
    loop.runPending();

    EXPECT_FALSE(lateSteps.isHeld(generation));
    EXPECT_EQ(status == "2 results \u00B7 ranked by Local AI", !typedMeanwhile);
    finishes = 0;
  }
}

TEST_F(FollowUpPassesTest, typingWhileTheRerankRunsDiscardsItAndLeavesHealthAlone) {
  reranker->answer = localOrder(LocalRerankReason::scoringFailed, kTwoFiles);
  FollowUpPasses passes = make();
  passes.start(inputs(kTwoFiles));
  ++generation;
  passes.cancelRerank();
  loop.runPending();
  EXPECT_EQ(health->current.state, LocalAIStatus::State::working);
  EXPECT_EQ(health->refreshes, 0);
}

TEST_F(FollowUpPassesTest, theRerankRunsOnlyForAWorkingLocalAIAndTwoOrMoreResults) {
  struct Row {
    std::string name;
    LocalAIStatus::State state;
    std::size_t results;
    bool reranks;
    std::string status;
  };
  const std::vector<Row> rows = {
      {"working", LocalAIStatus::State::working, 2, true, "2 results"},
      {"singleResult", LocalAIStatus::State::working, 1, false, "1 results"},
      {"off", LocalAIStatus::State::off, 2, false, "2 results"},
      {"checking", LocalAIStatus::State::checking, 2, false, "2 results"},
      {"notWorking", LocalAIStatus::State::notWorking, 2, false,
       "2 results \u00B7 Local AI isn't working (Ctrl+, to fix)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    health->current = {row.state, "broken"};
    reranker->calls = 0;
    reranker->answer = localOrder(LocalRerankReason::lowScore, kTwoFiles);
    std::vector<SearchCandidate> list(kTwoFiles.begin(), kTwoFiles.begin() + row.results);
    FollowUpPasses passes = make();
    passes.start(inputs(list));
    loop.runPending();
    EXPECT_EQ(reranker->calls > 0, row.reranks);
    EXPECT_EQ(status, row.status);
  }
}

TEST_F(FollowUpPassesTest, theSemanticPassRepublishesTheMergedListAndStopsTheSpinner) {
  health->current = {LocalAIStatus::State::off, ""};
  FollowUpPasses passes = make();
  FollowUpPasses::Inputs in = inputs(kTwoFiles);
  in.semanticPassAhead = true;
  passes.start(in);
  loop.runPending();
  EXPECT_EQ(ids(shown), (std::vector<std::string>{"/home/ana/b.txt", "/home/ana/a.txt"}));
  EXPECT_FALSE(searching);
  EXPECT_EQ(stages, std::vector<std::string>{"semantic"});
  EXPECT_EQ(finishes, 1);
}

TEST_F(FollowUpPassesTest, theContextualPassWaits200MsThenShowsItsResultsAndNotice) {
  health->current = {LocalAIStatus::State::off, ""};
  FollowUpPasses passes = make();
  FollowUpPasses::Inputs in = inputs(kTwoFiles);
  in.contextual = ContextualMivora{};
  passes.start(in);
  loop.advance(199ms);
  EXPECT_EQ(publishes, 0);
  loop.advance(1ms);
  EXPECT_EQ(ids(shown).front(), "/home/ana/context.txt");
  EXPECT_EQ(intentLine, "Files around your standup");
  EXPECT_EQ(status, "3 results");
  EXPECT_EQ(stages, std::vector<std::string>{"context"});
  EXPECT_EQ(finishes, 1);
}

TEST_F(FollowUpPassesTest, theEngineOverFakeReadersRepublishesItsOrderAndNotice200MsAfterThePaint) {
  health->current = {LocalAIStatus::State::off, ""};
  const Date start = Date{} - 1h;
  const Date end = Date{} - 30min;
  SearchCandidate edited = file("/home/ana/standup-notes.md", 0.2);
  edited = SearchCandidate({.id = edited.id(), .title = "standup-notes.md", .path = edited.path(),
                            .modifiedAt = start + 10min});
  ContextSourceReaders readers;
  readers.meetings = [=](DateInterval, std::stop_token) {
    return CalendarContextResult{{{"Standup", start, end}}, std::nullopt};
  };
  readers.files = [=](const SearchIntent&, std::stop_token) { return std::vector{edited}; };
  readers.segments = [](auto&, auto&) { return std::vector<ActivitySegment>{}; };
  engine = std::make_shared<LiveContextualSearch>(readers, ContextualStages::make({}));
  FollowUpPasses passes = make();
  FollowUpPasses::Inputs in = inputs(kTwoFiles);
  ContextualMivora request;
  request.intent = SearchIntent(SearchIntent::Arguments{.resourceType = ResourceType::file()});
  request.kind = ContextualMivora::Kind::meeting;
  request.contextTerms = {"standup"};
  in.contextual = request;
  passes.start(in);
  loop.advance(199ms);
  EXPECT_EQ(publishes, 0);
  loop.advance(1ms);
  EXPECT_EQ(ids(shown), (std::vector<std::string>{edited.id(), kTwoFiles[0].id(), kTwoFiles[1].id()}));
  EXPECT_EQ(intentLine, "Standup \u00b7 " + ContextDateText::mediumDateShortTime(start) + "\u2013" +
                            ContextDateText::shortTime(end) + " \u00b7 during scheduled event");
  EXPECT_EQ(stages, std::vector<std::string>{"context"});
}

TEST_F(FollowUpPassesTest, aSourceSwitchedOffDuringTheContextualPassDiscardsItsResult) {
  reranker->answer = localOrder(LocalRerankReason::scoringFailed, kTwoFiles);
  contextual->duringRun = [this] { settings->setBrowserHistoryEnabled(!settings->browserHistoryEnabled()); };
  FollowUpPasses passes = make();
  FollowUpPasses::Inputs in = inputs(kTwoFiles);
  in.contextual = ContextualMivora{};
  passes.start(in);
  loop.advance(200ms);
  EXPECT_EQ(publishes, 0);
  EXPECT_EQ(intentLine, "Context settings changed; search again");
  EXPECT_EQ(reranker->calls, 0);
  EXPECT_EQ(finishes, 1);
}

TEST_F(FollowUpPassesTest, aStaleSearchPublishesNothingFurther) {
  FollowUpPasses passes = make();
  FollowUpPasses::Inputs in = inputs(kTwoFiles);
  in.semanticPassAhead = true;
  passes.start(in);
  ++generation;
  loop.runPending();
  EXPECT_EQ(publishes, 0);
  EXPECT_EQ(reranker->calls, 0);
  EXPECT_EQ(finishes, 1);
}

TEST_F(FollowUpPassesTest, eachPassStartsFromTheListThePassBeforeLeft) {
  RerankResult order;
  order.source = RerankSource::viza;
  order.candidates = {kTwoFiles[0], file("/home/ana/context.txt"), kTwoFiles[1]};
  reranker->answer = order;
  FollowUpPasses passes = make();
  FollowUpPasses::Inputs in = inputs(kTwoFiles);
  in.semanticPassAhead = true;
  in.contextual = ContextualMivora{};
  passes.start(in);
  loop.advance(200ms);
  // The semantic list (the fake ranker reverses) is the contextual baseline.
  EXPECT_EQ(contextual->baselineSeen,
            (std::vector<std::string>{"/home/ana/b.txt", "/home/ana/a.txt"}));
  EXPECT_EQ(reranker->received, (std::vector<std::string>{"/home/ana/context.txt",
                                                          "/home/ana/b.txt", "/home/ana/a.txt"}));
  EXPECT_EQ(ids(shown), ids(order.candidates));
  EXPECT_EQ(stages, (std::vector<std::string>{"semantic", "context", "localAI"}));
  EXPECT_EQ(finishes, 1);
}

TEST_F(FollowUpPassesTest, aNoticeNamingASourceLeftOffIsShownAndOnlyAnEmptyOneGivesWay) {
  health->current = {LocalAIStatus::State::off, ""};
  struct Row {
    std::string name;
    std::string notice;
    bool showsNotice;
  };
  const std::vector<Row> rows = {
      {"describesResults", "Files around your standup", true},
      {"calendarOff", "Enable Calendar context in Settings \u2192 Search", true},
      {"browserHistoryOff",
       "Checking recorded browser visits \u00b7 enable browser history in Settings \u2192 Search",
       true},
      {"empty", "", false},
  };
  ContextualMivora request;
  SearchIntent::Arguments arguments;
  arguments.resourceType = ResourceType::file(FileCategory::pdf);
  request.intent = SearchIntent(arguments);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    contextual->notice = row.notice;
    FollowUpPasses passes = make();
    FollowUpPasses::Inputs in = inputs(kTwoFiles);
    in.contextual = request;
    passes.start(in);
    loop.advance(200ms);
    EXPECT_EQ(intentLine, row.showsNotice ? std::optional<std::string>(row.notice)
                                          : IntentDescription::text(request.intent));
  }
}

TEST_F(FollowUpPassesTest, theContextualPassStopsWithTheSearchItBelongsTo) {
  health->current = {LocalAIStatus::State::off, ""};
  std::stop_source search;
  contextual->duringRun = [&] { search.request_stop(); };  // a newer query arrives meanwhile
  FollowUpPasses passes = make();
  FollowUpPasses::Inputs in = inputs(kTwoFiles);
  in.contextual = ContextualMivora();
  in.stop = search.get_token();
  passes.start(in);
  loop.advance(200ms);
  EXPECT_TRUE(contextual->stopSeen.stop_requested())
      << "the readers of a superseded search are told to stop";
  EXPECT_EQ(std::count(stages.begin(), stages.end(), "context"), 0);

  // The engine hands the search's token to its readers; the file search is not started once
  // the calendar read saw the search superseded.
  std::stop_source next;
  ContextSourceReaders readers;
  std::stop_token calendarStop;
  int fileReads = 0;
  readers.meetings = [&](DateInterval, std::stop_token stop) {
    calendarStop = stop;
    next.request_stop();
    return CalendarContextResult{{{"Standup", Date{} - 1h, Date{} - 30min}}, std::nullopt};
  };
  readers.files = [&](const SearchIntent&, std::stop_token) {
    ++fileReads;
    return std::vector<SearchCandidate>{};
  };
  engine = std::make_shared<LiveContextualSearch>(readers, ContextualStages::make({}));
  FollowUpPasses withEngine = make();
  FollowUpPasses::Inputs meeting = inputs(kTwoFiles);
  ContextualMivora request;
  request.intent = SearchIntent(SearchIntent::Arguments{.resourceType = ResourceType::file()});
  request.kind = ContextualMivora::Kind::meeting;
  request.contextTerms = {"standup"};
  meeting.contextual = request;
  meeting.stop = next.get_token();
  withEngine.start(meeting);
  loop.advance(200ms);
  EXPECT_TRUE(calendarStop.stop_requested());
  EXPECT_EQ(fileReads, 0);
}

TEST_F(FollowUpPassesTest, theContextualAnchorComesFromPastChoicesOnlyWhenNeededAndAllowed) {
  health->current = {LocalAIStatus::State::off, ""};
  const Date chosenAt = Date(std::chrono::seconds(1'700'000'000));
  const Date given = Date(std::chrono::seconds(1'600'000'000));
  choices = {ChoiceRecord{"standup notes", "/home/ana/notes.txt", chosenAt}};
  struct Row {
    std::string name;
    std::optional<Date> contextAnchor;
    bool hasAnchorTerms;
    bool learning;
    std::optional<Date> expected;
    bool readsChoices;
  };
  const std::vector<Row> rows = {
      {"fromChoices", std::nullopt, true, true, chosenAt, true},
      {"contextHasOne", given, true, true, given, false},
      {"noAnchorTerms", std::nullopt, false, true, std::nullopt, false},
      {"learningOff", std::nullopt, true, false, std::nullopt, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    settings->setLearnFromChoices(row.learning);
    contextual->anchorAsks = 0;
    ContextualMivora request;
    if (row.hasAnchorTerms) request.anchorTerms = {"standup"};
    FollowUpPasses passes = make();
    FollowUpPasses::Inputs in = inputs(kTwoFiles);
    in.contextual = request;
    in.context.mivoraAnchor = row.contextAnchor;
    passes.start(in);
    loop.advance(200ms);
    EXPECT_EQ(contextual->anchorSeen, row.expected);
    EXPECT_EQ(contextual->anchorAsks, row.readsChoices ? 1 : 0);
  }
}

TEST(FollowUpPassesRules, keepingMovesTheNamedRowToTheFront) {
  std::vector<SearchCandidate> rows = {file("/a"), file("/b"), file("/c")};
  EXPECT_EQ(ids(FollowUpPasses::keeping(rows, "/c")), (std::vector<std::string>{"/c", "/a", "/b"}));
  EXPECT_EQ(ids(FollowUpPasses::keeping(rows, "/a")), ids(rows));
  EXPECT_EQ(ids(FollowUpPasses::keeping(rows, "/missing")), ids(rows));
  EXPECT_EQ(ids(FollowUpPasses::keeping(rows, std::nullopt)), ids(rows));
}

TEST(FollowUpPassesRules, aSelectionBelowTheFirstRowFollowsItsRow) {
  std::vector<SearchCandidate> before = {file("/a"), file("/b"), file("/c")};
  std::vector<SearchCandidate> after = {file("/c"), file("/a"), file("/b")};
  EXPECT_EQ(FollowUpPasses::selectionAfterRepublish(before, 2, after), 0);
  EXPECT_EQ(FollowUpPasses::selectionAfterRepublish(before, 1, after), 2);
  EXPECT_EQ(FollowUpPasses::selectionAfterRepublish(before, 0, after), 0);
  EXPECT_EQ(FollowUpPasses::selectionAfterRepublish(before, 1, {file("/x")}), 0);
  EXPECT_EQ(FollowUpPasses::selectionAfterRepublish(before, 7, after), 0);
}

}  // namespace
}  // namespace mivora
