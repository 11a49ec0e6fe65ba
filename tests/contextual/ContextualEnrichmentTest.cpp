#include "core/contextual/ContextualEnrichment.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "core/contextual/ContextualPlan.h"
#include "platform/IcuCalendar.h"

namespace mivora {
namespace {

using Kind = ContextualMivora::Kind;
using namespace std::chrono_literals;

const Date kNow = dateFromSecondsSince1970(1'700'000'000);

SearchCandidate candidate(std::string id) {
  return SearchCandidate({.id = std::move(id), .title = "Baseline"});
}

std::vector<std::string> ids(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> result;
  for (const auto& each : candidates) result.push_back(each.id());
  return result;
}

ContextualMivora plan(Kind kind, std::set<std::string> contextTerms = {},
                      std::optional<DateInterval> range = std::nullopt) {
  ContextualMivora plan;
  plan.intent = SearchIntent(SearchIntent::Arguments{.timeRange = range});
  plan.notice = "Checking recorded local activity";
  plan.kind = kind;
  plan.contextTerms = std::move(contextTerms);
  return plan;
}

ContextSourceOptions allSources() {
  ContextSourceOptions options;
  options.calendar = options.browser = options.files = options.activity = true;
  return options;
}

// Readers and stages that write every call into one log, in order, and count the reads
// outstanding at once. Readers answer nothing unless a test says otherwise.
struct Recorder {
  std::vector<std::string> log;
  int outstanding = 0;
  int mostOutstanding = 0;
  // The arguments of the reads, as text.
  std::vector<std::string> segmentTerms;
  std::optional<DateInterval> segmentRange;
  std::set<std::string> activityTerms;
  std::optional<DateInterval> activityRange;
  std::optional<DateInterval> meetingRange;
  std::optional<DateInterval> visitRange;
  std::vector<std::string> visitTerms;
  std::optional<std::string> visitBrowser;
  // Run inside the segments reader, as if the caller cancelled meanwhile.
  std::function<void()> duringSegments = [] {};

  template <typename Answer>
  Answer read(const std::string& name, Answer answer = {}) {
    log.push_back(name);
    ++outstanding;
    mostOutstanding = std::max(mostOutstanding, outstanding);
    --outstanding;
    return answer;
  }

  ContextSourceReaders readers() {
    ContextSourceReaders readers;
    readers.meetings = [this](DateInterval range, std::stop_token) {
      meetingRange = range;
      return read<CalendarContextResult>("meetings");
    };
    readers.activity = [this](const std::set<std::string>& terms,
                              const std::optional<DateInterval>& range, const IndexPolicy&, Date,
                              std::stop_token) {
      activityTerms = terms;
      activityRange = range;
      return read<std::vector<MivoraActivity>>("activity");
    };
    readers.files = [this](const SearchIntent&, std::stop_token) {
      return read<std::vector<SearchCandidate>>("files");
    };
    readers.visits = [this](DateInterval range, const std::vector<std::string>& terms,
                            const IndexPolicy&, const std::optional<std::string>& browser,
                            std::stop_token) {
      visitRange = range;
      visitTerms = terms;
      visitBrowser = browser;
      return read<BrowserHistoryResult>("visits");
    };
    readers.segments = [this](const std::vector<std::string>& terms,
                              const std::optional<DateInterval>& range) {
      segmentTerms = terms;
      segmentRange = range;
      duringSegments();
      return read<std::vector<ActivitySegment>>("segments");
    };
    readers.tabs = [this](const std::vector<DateInterval>&, const std::vector<std::string>&) {
      return read<std::vector<TabRecord>>("tabs");
    };
    readers.pageFrames = [this](DateInterval, const std::vector<std::string>&) {
      return read<std::vector<ActivityFrame>>("pageFrames");
    };
    readers.pageFramesMatchingAny = [this](DateInterval, const std::vector<std::string>&) {
      return read<std::vector<ActivityFrame>>("pageFramesMatchingAny");
    };
    return readers;
  }

  // Stages that log their turn and find nothing; the website and evidence stages read through
  // the call's readers as theirs do.
  EnrichmentStages stages() {
    EnrichmentStages stages;
    stages.workSession = [this](auto&, auto&, auto&) { log.push_back("stage:workSession"); };
    stages.observedActivity = [this](auto&, auto&, auto&) {
      log.push_back("stage:observedActivity");
    };
    stages.activityPeriod = [this](auto&, auto&) { log.push_back("stage:activityPeriod"); };
    stages.calendarMeeting = [this](auto&, auto&, auto&) {
      log.push_back("stage:calendarMeeting");
      return std::optional<ContextSearchResult>();
    };
    stages.previousSelection = [this](auto&, auto&) { log.push_back("stage:previousSelection"); };
    stages.browserRange = [this](auto&, auto&) { log.push_back("stage:browserRange"); };
    stages.statedPeriod = [this](auto&, auto&) { log.push_back("stage:statedPeriod"); };
    stages.browserContext = [this](auto&, auto&, auto&) {
      log.push_back("stage:browserContext");
      return std::optional<ContextSearchResult>();
    };
    stages.website = [this, plain = stages.website](const EnrichmentCall& call,
                                                    EnrichmentState& state) {
      log.push_back("stage:website");
      call.readers.visits({call.now - 1h, call.now}, {}, call.options.policy, std::nullopt,
                          call.stop);
      call.readers.pageFrames({call.now - 1h, call.now}, {});
      return plain(call, state);
    };
    stages.evidence = [this, plain = stages.evidence](const EnrichmentCall& call,
                                                      EnrichmentState& state) {
      log.push_back("stage:evidence");
      call.readers.files(call.plan.intent, call.stop);
      call.readers.segments({}, state.anchorInterval);
      return plain(call, state);
    };
    return stages;
  }
};

class ContextualEnrichmentTest : public ::testing::Test {
 protected:
  ContextSearchResult enrich(const ContextualMivora& question,
                             const ContextSourceOptions& options,
                             std::optional<Date> anchor = std::nullopt,
                             std::stop_token stop = {}) {
    return ContextualSearch::enrich(question, baseline_, anchor, options, kNow, readers_, stop,
                                    stages_, calendar_.get());
  }
  // Stages that set an anchor interval with a timing text at the work-session stage.
  void anchorAtWorkSession() {
    stages_.workSession = [this](auto&, EnrichmentState& state, auto&) {
      recorder_.log.push_back("stage:workSession");
      state.anchorInterval = DateInterval{kNow - 1h, kNow};
      state.timingText = "during recorded work on budget-tool";
      state.notice = "budget-tool \u00b7 Editor \u00b7 recorded session";
    };
  }

  Recorder recorder_;
  ContextSourceReaders readers_ = recorder_.readers();
  EnrichmentStages stages_ = recorder_.stages();
  std::shared_ptr<const Calendar> calendar_ = IcuCalendar::make("UTC", "en_US");
  std::vector<SearchCandidate> baseline_ = {candidate("file::/home/u/a.txt"),
                                            candidate("file::/home/u/b.txt")};
};

TEST_F(ContextualEnrichmentTest, meetingQuestionWithTheCalendarOffEndsAtOnceWithoutAnyCall) {
  ContextSourceOptions options = allSources();
  options.calendar = false;
  const auto result = enrich(plan(Kind::meeting, {"standup"}), options, kNow - 10min);
  EXPECT_TRUE(recorder_.log.empty());
  EXPECT_EQ(ids(result.candidates), ids(baseline_));
  EXPECT_EQ(result.notice, "Enable Calendar context in Settings \u2192 Search");
  EXPECT_TRUE(result.explanations.empty());
  EXPECT_EQ(result.diagnostics, std::vector{ContextDiagnostic::sourceDisabled});
}

TEST_F(ContextualEnrichmentTest, meetingQuestionReadsMeetingsFirstAndNeverActivity) {
  const ContextualMivora question = plan(Kind::meeting, {"standup"});
  enrich(question, allSources());
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"meetings", "stage:calendarMeeting"}));
  EXPECT_EQ(recorder_.meetingRange, ContextualPlan::meetingRange(question, kNow, *calendar_));
}

TEST_F(ContextualEnrichmentTest, browserQuestionReadsNoSegmentsActivityOrMeetings) {
  enrich(plan(Kind::browser, {"invoice"}), allSources(), kNow - 10min);
  EXPECT_EQ(recorder_.log, std::vector<std::string>{"stage:browserRange"});
}

TEST_F(ContextualEnrichmentTest, contextQuestionReadsEverySourceInTurnWithThePipelinesArguments) {
  const ContextualMivora question = plan(Kind::context, {"zeta", "budget", "\u00e9t\u00e9"});
  enrich(question, allSources(), kNow - 10min);
  EXPECT_EQ(recorder_.log,
            (std::vector<std::string>{"segments", "stage:workSession", "activity",
                                      "stage:observedActivity", "meetings",
                                      "stage:calendarMeeting", "stage:previousSelection", "visits",
                                      "stage:browserContext"}));
  const std::vector<std::string> ordered = {"budget", "zeta", "\u00e9t\u00e9"};
  const DateInterval lastWeek{kNow - 604'800s, kNow};
  EXPECT_EQ(recorder_.segmentTerms, ordered);
  EXPECT_EQ(recorder_.segmentRange, lastWeek);
  EXPECT_EQ(recorder_.activityTerms, question.contextTerms);
  EXPECT_EQ(recorder_.activityRange, std::nullopt);
  EXPECT_EQ(recorder_.visitTerms, ordered);
  EXPECT_EQ(recorder_.visitRange, lastWeek);
  EXPECT_EQ(recorder_.visitBrowser, std::nullopt);
}

TEST_F(ContextualEnrichmentTest, questionWithoutContextTermsReadsTheLastTwoHoursOrItsOwnRange) {
  enrich(plan(Kind::work), allSources());
  EXPECT_EQ(recorder_.activityTerms, std::set<std::string>{});
  EXPECT_EQ(recorder_.activityRange, (DateInterval{kNow - 7200s, kNow}));
  const DateInterval yesterday{kNow - 48h, kNow - 24h};
  enrich(plan(Kind::context, {}, yesterday), allSources());
  EXPECT_EQ(recorder_.activityRange, yesterday);
}

TEST_F(ContextualEnrichmentTest, appsQuestionWithoutContextTermsReadsNoActivity) {
  enrich(plan(Kind::apps), allSources(), kNow - 10min);
  EXPECT_EQ(recorder_.log, std::vector<std::string>{"stage:activityPeriod"});
}

TEST_F(ContextualEnrichmentTest, anAnchorFoundEarlySkipsTheLaterAnchorStages) {
  anchorAtWorkSession();
  enrich(plan(Kind::context, {"budget"}, DateInterval{kNow - 24h, kNow}), allSources(),
         kNow - 10min);
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"segments", "stage:workSession",
                                                     "stage:evidence", "files", "segments"}));
}

TEST_F(ContextualEnrichmentTest, cancelledCallReturnsTheBaselineWithThePlansOwnNotice) {
  std::stop_source caller;
  recorder_.duringSegments = [&] { caller.request_stop(); };
  anchorAtWorkSession();
  const auto result = enrich(plan(Kind::work, {"budget"}), allSources(), std::nullopt,
                             caller.get_token());
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"segments", "stage:workSession"}));
  EXPECT_EQ(ids(result.candidates), ids(baseline_));
  EXPECT_EQ(result.notice, "Checking recorded local activity");
  EXPECT_TRUE(result.explanations.empty());
  EXPECT_TRUE(result.diagnostics.empty());
}

TEST_F(ContextualEnrichmentTest, websiteQuestionWithBrowserHistoryOffRunsTheAnchorsThenAsks) {
  ContextualMivora question = plan(Kind::work, {"budget"});
  question.isWebsite = true;
  ContextSourceOptions options = allSources();
  options.browser = false;
  anchorAtWorkSession();
  const auto result = enrich(question, options);
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"segments", "stage:workSession"}));
  EXPECT_EQ(ids(result.candidates), ids(baseline_));
  EXPECT_EQ(result.notice,
            "budget-tool \u00b7 Editor \u00b7 recorded session \u00b7 enable browser history in "
            "Settings \u2192 Search");
  EXPECT_EQ(result.diagnostics, std::vector{ContextDiagnostic::sourceDisabled});
}

TEST_F(ContextualEnrichmentTest, websiteQuestionTakesTheWebsitePath) {
  ContextualMivora question = plan(Kind::browser);
  question.isWebsite = true;
  const auto result = enrich(question, allSources());
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"stage:browserRange", "stage:website",
                                                     "visits", "pageFrames"}));
  EXPECT_EQ(ids(result.candidates), ids(baseline_));
}

TEST_F(ContextualEnrichmentTest, withoutAnAnchorTheBaselineComesBackUnchanged) {
  const auto result = enrich(plan(Kind::context, {"budget"}), allSources(), kNow - 10min);
  EXPECT_EQ(ids(result.candidates), ids(baseline_));
  EXPECT_EQ(result.notice, "Checking recorded local activity");
  EXPECT_TRUE(result.explanations.empty());
  EXPECT_TRUE(result.diagnostics.empty());
}

TEST_F(ContextualEnrichmentTest, anAnchorWithoutTimingTextEndsLikeNoAnchor) {
  stages_.browserRange = [](auto&, EnrichmentState& state) {
    state.anchorInterval = DateInterval{kNow - 1h, kNow};
    state.notice = "Recorded browser visits \u00b7 most recent 200 matches";
  };
  const auto result = enrich(plan(Kind::browser), allSources());
  EXPECT_EQ(ids(result.candidates), ids(baseline_));
  EXPECT_EQ(result.notice, "Recorded browser visits \u00b7 most recent 200 matches");
  EXPECT_TRUE(result.diagnostics.empty());
}

TEST_F(ContextualEnrichmentTest, aStageThatEndsTheCallStopsEveryLaterRead) {
  stages_.calendarMeeting = [this](auto&, auto&, auto&) {
    recorder_.log.push_back("stage:calendarMeeting");
    return std::optional(ContextSearchResult{baseline_, "2 calendar events match", {},
                                             {ContextDiagnostic::ambiguousMatches}});
  };
  const auto result = enrich(plan(Kind::context, {"standup"}), allSources(), kNow - 10min);
  EXPECT_EQ(recorder_.log.back(), "stage:calendarMeeting");
  EXPECT_EQ(result.notice, "2 calendar events match");
}

TEST_F(ContextualEnrichmentTest, defaultStagesFindNothing) {
  const auto result = ContextualSearch::enrich(plan(Kind::context, {"budget"}), baseline_,
                                               kNow - 10min, allSources(), kNow, readers_, {},
                                               EnrichmentStages{}, calendar_.get());
  EXPECT_EQ(ids(result.candidates), ids(baseline_));
  EXPECT_EQ(result.notice, "Checking recorded local activity");
  EXPECT_TRUE(result.diagnostics.empty());
}

TEST_F(ContextualEnrichmentTest, neverTwoReadsOutstanding) {
  anchorAtWorkSession();
  enrich(plan(Kind::context, {"budget"}), allSources(), kNow - 10min);
  ContextualMivora website = plan(Kind::browser);
  website.isWebsite = true;
  enrich(website, allSources());
  EXPECT_GE(recorder_.log.size(), 6u);
  EXPECT_EQ(recorder_.mostOutstanding, 1);
}

}  // namespace
}  // namespace mivora
