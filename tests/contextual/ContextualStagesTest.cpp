#include "core/contextual/ContextualStages.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/browser/BalancedVisits.h"
#include "core/contextual/BrowserEvidenceStages.h"
#include "core/contextual/CalendarMeetingStage.h"
#include "core/contextual/ContextDateText.h"
#include "core/contextual/ContextMatching.h"
#include "core/contextual/ContextualEnrichment.h"
#include "core/contextual/FileEvidenceStage.h"
#include "core/contextual/ObservedActivityStage.h"
#include "core/contextual/TimeAnchorStages.h"
#include "core/model/MetadataKey.h"
#include "platform/IcuCalendar.h"

namespace mivora {
namespace {

using Kind = ContextualMivora::Kind;
using Relation = ContextualMivora::Relation;
using namespace std::chrono_literals;

// 2 March 2026, in UTC, the zone of the test calendar.
const Date kDay = dateFromSecondsSince1970(1'772'409'600);
Date at(int hour, int minute, int second = 0) {
  return kDay + std::chrono::hours(hour) + std::chrono::minutes(minute) +
         std::chrono::seconds(second);
}
const Date kNow = at(15, 0);

std::vector<std::string> ids(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> result;
  for (const auto& each : candidates) result.push_back(each.id());
  return result;
}

SearchCandidate fileAt(const std::string& path, Date modified) {
  return SearchCandidate({.id = path,
                          .type = SearchCandidateType::file,
                          .title = path.substr(path.rfind('/') + 1),
                          .path = Url::fromFilePath(path),
                          .modifiedAt = modified});
}

ActivitySegment segment(std::int64_t id, Date start, Date end, std::string project,
                        std::string app = "Text Editor", std::int64_t frames = 10) {
  ActivitySegment made;
  made.id = id;
  made.start = start;
  made.end = end;
  made.app = std::move(app);
  made.projectRoot = "/home/ana/Projects/" + project;
  made.frames = frames;
  return made;
}

MivoraActivity observation(Date date, std::optional<std::string> document = std::nullopt) {
  MivoraActivity made;
  made.date = date;
  made.app = "Text Editor";
  made.documentPath = std::move(document);
  made.kind = MivoraActivity::Kind::observed;
  return made;
}

BrowserVisit visit(std::string title, Date date, std::string browser = "Chrome",
                   std::string url = "") {
  if (url.empty()) url = "https://example.org/" + title;
  return BrowserVisit{std::move(title), std::move(url), date, std::move(browser), "Default"};
}

ActivityFrame frame(std::int64_t id, std::string title) {
  ActivityFrame made;
  made.id = id;
  made.time = at(10, 0);
  made.app = "Firefox";
  made.title = std::move(title);
  made.url = "https://example.org/" + std::to_string(id);
  made.text = "page text";
  return made;
}

// Readers and lookups that answer what the test put in and write each call into one log.
struct LoggingSources {
  std::vector<std::string> log;
  std::vector<ActivitySegment> segments;
  std::vector<MivoraActivity> activity;
  CalendarContextResult meetings;
  BrowserHistoryResult visits;
  std::vector<SearchCandidate> files;
  std::vector<ActivityFrame> pageFrames;
  std::vector<ActivityFrame> anyWordFrames;
  std::vector<TabRecord> tabs;
  std::set<std::string> existingFiles;
  std::map<std::string, std::string> projects;  // document path → project folder
  // Arguments seen.
  std::set<std::string> activityTerms;
  std::optional<DateInterval> activityRange;
  std::optional<SearchIntent> filesIntent;

  ContextSourceReaders readers() {
    ContextSourceReaders readers;
    readers.segments = [this](const std::vector<std::string>&, const std::optional<DateInterval>&) {
      log.push_back("segments");
      return segments;
    };
    readers.activity = [this](const std::set<std::string>& terms,
                              const std::optional<DateInterval>& range, const IndexPolicy&, Date,
                              std::stop_token) {
      log.push_back("activity");
      activityTerms = terms;
      activityRange = range;
      return activity;
    };
    readers.meetings = [this](DateInterval, std::stop_token) {
      log.push_back("meetings");
      return meetings;
    };
    readers.visits = [this](DateInterval, const std::vector<std::string>&, const IndexPolicy&,
                            const std::optional<std::string>&, std::stop_token) {
      log.push_back("visits");
      return visits;
    };
    readers.files = [this](const SearchIntent& intent, std::stop_token) {
      log.push_back("files");
      filesIntent = intent;
      return files;
    };
    readers.pageFrames = [this](DateInterval, const std::vector<std::string>&) {
      log.push_back("pageFrames");
      return pageFrames;
    };
    readers.pageFramesMatchingAny = [this](DateInterval, const std::vector<std::string>&) {
      log.push_back("pageFramesMatchingAny");
      return anyWordFrames;
    };
    readers.tabs = [this](const std::vector<DateInterval>&, const std::vector<std::string>&) {
      log.push_back("tabs");
      return tabs;
    };
    return readers;
  }

  ContextStageServices services() {
    ContextStageServices services;
    services.contextualProject = [this](const std::string& path, const IndexPolicy&) {
      log.push_back("project " + path);
      const auto project = projects.find(path);
      if (project == projects.end()) return std::optional<SearchCandidate>();
      return std::optional(SearchCandidate({.id = project->second,
                                            .type = SearchCandidateType::file,
                                            .title = "project",
                                            .path = Url::fromFilePath(project->second)}));
    };
    services.candidateForPath = [this](const std::string& path) {
      log.push_back("file " + path);
      if (!existingFiles.contains(path)) return std::optional<SearchCandidate>();
      return std::optional(fileAt(path, at(9, 0)));
    };
    services.indexedText = [](const std::string& path) {
      return std::optional<std::string>("indexed text of " + path);
    };
    services.browserTabsEnabled = [] { return false; };
    return services;
  }

  // The reader calls, without the lookups.
  std::vector<std::string> reads() const {
    std::vector<std::string> result;
    for (const std::string& entry : log) {
      if (entry.find(' ') == std::string::npos) result.push_back(entry);
    }
    return result;
  }
};

ContextualMivora question(Kind kind, std::set<std::string> contextTerms = {},
                          Relation relation = Relation::during) {
  ContextualMivora plan;
  plan.intent = SearchIntent(SearchIntent::Arguments{.resourceType = ResourceType::file()});
  plan.notice = "Checking recorded local activity";
  plan.kind = kind;
  plan.relation = relation;
  plan.contextTerms = std::move(contextTerms);
  return plan;
}

ContextSourceOptions allSources() {
  ContextSourceOptions options;
  options.calendar = options.browser = options.files = options.activity = true;
  return options;
}

class ContextualStagesTest : public ::testing::Test {
 protected:
  ContextSearchResult enrich(std::optional<Date> anchor = std::nullopt) {
    return ContextualSearch::enrich(plan, baseline, anchor, options, now, readers, {},
                                    ContextualStages::make(sources.services()), calendar.get());
  }
  EnrichmentCall call(std::optional<Date> anchor = std::nullopt) {
    return EnrichmentCall{plan, baseline, anchor, options, now, readers, *calendar, {}};
  }
  EnrichmentState startState() const {
    EnrichmentState state;
    state.notice = plan.notice;
    return state;
  }

  LoggingSources sources;
  ContextSourceReaders readers = sources.readers();
  ContextualMivora plan = question(Kind::work, {"budget"});
  ContextSourceOptions options = allSources();
  std::vector<SearchCandidate> baseline = {fileAt("/home/ana/base.txt", at(1, 0))};
  Date now = kNow;
  std::shared_ptr<const Calendar> calendar = IcuCalendar::make("UTC", "en_US");
};

// Work sessions, previous selections and the browser range.

TEST_F(ContextualStagesTest, theLatestWorkSessionAnchorsTheQuestion) {
  struct Row {
    std::vector<ActivitySegment> segments;
    DateInterval interval;
    std::size_t sessionLength;
  };
  const std::vector<Row> rows = {
      {{segment(2, at(10, 0), at(10, 30), "budget-tool"), segment(1, at(9, 0), at(9, 40), "ops")},
       {at(9, 0), at(10, 30)}, 2},
      {{segment(2, at(10, 0), at(10, 30), "budget-tool"), segment(1, at(8, 0), at(9, 0), "ops")},
       {at(10, 0), at(10, 30)}, 1},
  };
  for (const Row& row : rows) {
    EnrichmentState state = startState();
    TimeAnchorStages::workSession(call(), state, row.segments);
    EXPECT_EQ(state.anchorInterval, row.interval);
    EXPECT_EQ(state.timingText, "during recorded work on budget-tool");
    EXPECT_EQ(state.notice, "budget-tool \u00b7 Text Editor \u00b7 " +
                                ContextMatching::span(row.interval.start, row.interval.end) +
                                " \u00b7 recorded session");
    EXPECT_EQ(state.sessionCluster.size(), row.sessionLength);
  }
  EXPECT_EQ(ContextMatching::span(at(9, 0), at(10, 30)), "9:00 AM\u201310:30 AM");
}

TEST_F(ContextualStagesTest, aPreviousSelectionAnchorsHalfAnHourEitherSideUpToNow) {
  struct Row {
    Date selection;
    Date now;
    std::optional<DateInterval> interval;
  };
  const std::vector<Row> rows = {
      {at(14, 0), at(14, 10), DateInterval{at(13, 30), at(14, 10)}},
      {at(9, 0), at(17, 0), DateInterval{at(8, 30), at(9, 30)}},
      // Two hours ahead of now: the interval would end before it starts.
      {at(16, 10), at(14, 10), std::nullopt},
  };
  plan = question(Kind::context);
  for (const Row& row : rows) {
    now = row.now;
    EnrichmentState state = startState();
    TimeAnchorStages::previousSelection(call(row.selection), state);
    EXPECT_EQ(state.anchorInterval, row.interval);
    if (row.interval) {
      EXPECT_EQ(state.timingText, "near a previous search selection");
      EXPECT_EQ(state.notice,
                "Within 30 min of a matching search selection \u00b7 work session inferred");
    } else {
      EXPECT_EQ(state, startState());
    }
  }
}

TEST_F(ContextualStagesTest, theBrowserRangeNamesTheVisitsAsked) {
  plan = question(Kind::browser);
  for (const auto& [limit, notice] :
       std::vector<std::pair<std::optional<int>, std::string>>{
           {5, "Recorded browser visits \u00b7 most recent 5 matches"},
           {std::nullopt, "Recorded browser visits \u00b7 most recent 200 matches"}}) {
    plan.requestedLimit = limit;
    EnrichmentState state = startState();
    TimeAnchorStages::browserRange(call(), state);
    EXPECT_EQ(state.notice, notice);
    EXPECT_EQ(state.anchorInterval, (DateInterval{now - 604'800s, now}));
    EXPECT_FALSE(state.timingText);
  }
}

// Observed activity.

TEST_F(ContextualStagesTest, theLatestBurstOfObservationsAnchorsByTheRelation) {
  const std::vector<MivoraActivity> observed = {observation(at(10, 40)), observation(at(10, 39, 50)),
                                                observation(at(10, 10)), observation(at(9, 0))};
  for (const auto& [relation, interval] : std::vector<std::pair<Relation, DateInterval>>{
           {Relation::during, {at(10, 10), at(10, 40, 10)}},
           {Relation::around, {at(9, 40), at(11, 10, 10)}}}) {
    plan = question(Kind::context, {"budget"}, relation);
    EnrichmentState state = startState();
    state.activityObservations = observed;
    ObservedActivityStage::observedActivity(call(), state, state.activityObservations);
    EXPECT_EQ(state.anchorInterval, interval);
    EXPECT_EQ(state.timingText, std::string(toString(relation)) +
                                    " matching app/document observations (10-second sampling)");
    EXPECT_EQ(state.notice, "Matched recorded app/document context \u00b7 sampled every 10 seconds");
  }
}

TEST_F(ContextualStagesTest, aBurstEndsAtAGapOfMoreThanHalfAnHourWhateverTheReadersOrder) {
  struct Row {
    std::vector<MivoraActivity> observed;
    Date burstStart;
  };
  const std::vector<Row> rows = {
      {{observation(at(11, 0)), observation(at(10, 30))}, at(10, 30)},
      {{observation(at(11, 0)), observation(at(10, 29, 59))}, at(11, 0)},
      // Oldest first: put newest first before the walk, so the burst cannot end before it starts.
      {{observation(at(9, 0)), observation(at(10, 10)), observation(at(10, 40))}, at(10, 10)},
  };
  for (const Row& row : rows) {
    EnrichmentState state = startState();
    state.activityObservations = row.observed;
    ObservedActivityStage::observedActivity(call(), state, state.activityObservations);
    ASSERT_TRUE(state.anchorInterval);
    EXPECT_EQ(state.anchorInterval->start, row.burstStart);
    EXPECT_LE(state.anchorInterval->start, state.anchorInterval->end);
  }
}

TEST_F(ContextualStagesTest, aQuestionWithoutWordsAboutYesterdayIsAnchoredByTheRange) {
  const DateInterval yesterday{kDay - 24h, kDay};
  plan = question(Kind::context);
  plan.intent.timeRange = yesterday;
  sources.activity = {observation(at(14, 59))};
  enrich();
  EXPECT_EQ(sources.activityTerms, std::set<std::string>{});
  EXPECT_EQ(sources.activityRange, yesterday);
  ASSERT_TRUE(sources.filesIntent);
  EXPECT_EQ(sources.filesIntent->timeRange, yesterday);
}

// Calendar meetings.

TEST_F(ContextualStagesTest, aCalendarAnswerThatIsNotOneMatchEndsAMeetingQuestion) {
  const MivoraMeeting standup{"Standup", at(9, 30), at(9, 45)};
  struct Row {
    Kind kind;
    CalendarContextResult answer;
    std::string notice;
    std::vector<ContextDiagnostic> diagnostics;
  };
  const std::vector<Row> rows = {
      {Kind::meeting, {{standup}, "Allow Calendar access in Settings \u2192 Search"},
       "Allow Calendar access in Settings \u2192 Search", {ContextDiagnostic::permissionUnavailable}},
      {Kind::meeting, {{standup, {"Standup", at(11, 0), at(11, 15)}}, std::nullopt},
       "2 calendar events match; add a title or start time", {ContextDiagnostic::ambiguousMatches}},
      {Kind::context, {{standup, {"Standup", at(11, 0), at(11, 15)}}, std::nullopt},
       "2 calendar events match; add a title or start time", {ContextDiagnostic::ambiguousMatches}},
      {Kind::meeting, {{{"Retro", at(9, 30), at(9, 45)}}, std::nullopt},
       "No matching calendar event found; try its title or date", {ContextDiagnostic::noEvidence}},
      // A meeting that ends as it starts never matches.
      {Kind::meeting, {{{"Standup", at(9, 30), at(9, 30)}}, std::nullopt},
       "No matching calendar event found; try its title or date", {ContextDiagnostic::noEvidence}},
  };
  for (const Row& row : rows) {
    plan = question(row.kind, {"standup"});
    sources.log.clear();
    sources.meetings = row.answer;
    options.activity = false;
    const ContextSearchResult result = enrich();
    EXPECT_EQ(sources.reads(), std::vector<std::string>{"meetings"}) << row.notice;
    EXPECT_EQ(ids(result.candidates), ids(baseline));
    EXPECT_EQ(result.notice, row.notice);
    EXPECT_EQ(result.diagnostics, row.diagnostics);
  }
}

TEST_F(ContextualStagesTest, theOneMatchingMeetingAnchorsByTheRelation) {
  const MivoraMeeting standup{"Standup", at(9, 30), at(9, 45)};
  struct Row {
    Relation relation;
    DateInterval interval;
    std::string timing;
  };
  const std::vector<Row> rows = {
      {Relation::around, {at(9, 0), at(10, 15)}, "within 30 min of scheduled event"},
      {Relation::after, {at(9, 45), kDay + 24h}, "after scheduled event, same day"},
  };
  for (const Row& row : rows) {
    plan = question(Kind::meeting, {"standup"}, row.relation);
    EnrichmentState state = startState();
    EXPECT_FALSE(CalendarMeetingStage::calendarMeeting(call(), state, {{standup}, std::nullopt}));
    EXPECT_EQ(state.anchorInterval, row.interval);
    EXPECT_EQ(state.timingText, row.timing);
    EXPECT_EQ(state.notice, "Standup \u00b7 " + ContextDateText::mediumDateShortTime(at(9, 30)) +
                                "\u2013" + ContextDateText::shortTime(at(9, 45)) + " \u00b7 " +
                                row.timing);
  }
}

TEST_F(ContextualStagesTest, aContextQuestionWithoutCalendarAccessGoesOnToTheNextAnchor) {
  plan = question(Kind::context, {"standup"});
  options.activity = false;
  options.browser = false;
  sources.meetings = {{}, "Allow Calendar access in Settings \u2192 Search"};
  const ContextSearchResult result = enrich(now - 10min);
  EXPECT_EQ(sources.reads(), (std::vector<std::string>{"meetings", "files"}));
  EXPECT_TRUE(result.notice.starts_with(
      "Within 30 min of a matching search selection \u00b7 work session inferred"));
}

// Browser visits and web questions.

TEST_F(ContextualStagesTest, oneShortBurstOfVisitsAnchorsAndScatteredOrIncompleteVisitsEnd) {
  plan = question(Kind::context, {"budget"});
  const BrowserHistoryResult burst{
      {visit("Budget sheet", at(10, 20)), visit("Budget", at(10, 10)), visit("Plan", at(10, 0))}, {}};
  EnrichmentState state = startState();
  EXPECT_FALSE(BrowserEvidenceStages::browserContext(call(), state, burst));
  EXPECT_EQ(state.anchorInterval, (DateInterval{at(10, 0), at(10, 20, 1)}));
  EXPECT_EQ(state.timingText, "during recorded browser visit");
  EXPECT_EQ(state.notice, "Budget sheet \u00b7 " + ContextDateText::mediumDateShortTime(at(10, 20)) +
                              " \u00b7 recorded browser context");

  for (const BrowserHistoryResult& answer :
       {BrowserHistoryResult{{visit("Budget", at(10, 31)), visit("Plan", at(10, 0))}, {}},
        BrowserHistoryResult{{visit("Budget", at(10, 0))}, {"Chrome's history is busy"}}}) {
    EnrichmentState ended = startState();
    const auto result = BrowserEvidenceStages::browserContext(call(), ended, answer);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->notice,
              "Several or incomplete browser contexts match; narrow the date or topic");
    EXPECT_EQ(ids(result->candidates), ids(baseline));
    EXPECT_TRUE(result->diagnostics.empty());
    EXPECT_FALSE(ended.anchorInterval);
  }
}

TEST_F(ContextualStagesTest, aRequestedNumberOfVisitsIsBalancedAcrossProfiles) {
  plan = question(Kind::browser);
  plan.isWebsite = true;
  options.activity = false;
  for (int minute = 0; minute < 6; ++minute) {
    sources.visits.visits.push_back(visit("Chrome " + std::to_string(minute), at(11, 50 - minute)));
  }
  sources.visits.visits.push_back(visit("Fox", at(9, 0), "Firefox"));
  for (const int limit : {5, 0}) {
    plan.requestedLimit = limit;
    const ContextSearchResult result = enrich();
    std::vector<std::string> expected;
    for (const BrowserVisit& kept : BrowserHistory::balancedRecentVisits(sources.visits.visits, limit)) {
      expected.push_back(kept.candidate().id());
    }
    expected.push_back(baseline.front().id());
    EXPECT_EQ(ids(result.candidates), expected);
  }
  EXPECT_EQ(sources.reads(), (std::vector<std::string>{"visits", "visits"}));
}

TEST_F(ContextualStagesTest, withoutRecordedActivityAWebQuestionReadsVisitsAlone) {
  plan = question(Kind::browser);
  plan.isWebsite = true;
  options.activity = false;
  plan.wantsTabs = true;
  const ContextSearchResult result = enrich();
  EXPECT_EQ(sources.reads(), std::vector<std::string>{"visits"});
  EXPECT_TRUE(result.notice.ends_with(" \u00b7 no recorded visits matched"));
  EXPECT_EQ(ids(result.candidates), ids(baseline));
}

TEST_F(ContextualStagesTest, onlyAQuestionOfSeveralKeywordsFallsBackToTheClosestPages) {
  plan = question(Kind::browser);
  plan.isWebsite = true;
  sources.anyWordFrames = {frame(7, "Quarterly budget notes")};
  for (const auto& [keywords, fallsBack] :
       std::vector<std::pair<std::vector<std::string>, bool>>{{{"quarterly", "budget"}, true},
                                                              {{"budget"}, false}}) {
    plan.intent.keywords = keywords;
    sources.log.clear();
    const ContextSearchResult result = enrich();
    EXPECT_EQ(sources.reads(), fallsBack ? (std::vector<std::string>{"visits", "pageFrames",
                                                                     "pageFramesMatchingAny"})
                                         : (std::vector<std::string>{"visits", "pageFrames"}));
    EXPECT_EQ(result.notice.find("no page had every word; closest matches") != std::string::npos,
              fallsBack);
    EXPECT_EQ(ids(result.candidates).front(), fallsBack ? "frame::7" : baseline.front().id());
  }
}

TEST_F(ContextualStagesTest, aQuestionForTabsListsTabsFirst) {
  plan = question(Kind::browser);
  plan.isWebsite = true;
  plan.wantsTabs = true;
  sources.visits.visits = {visit("Budget", at(11, 0))};
  sources.pageFrames = {frame(3, "Budget page")};
  sources.tabs = {TabRecord{at(11, 0), "Chrome", "Budget tab", "https://sheets.example.org/b", true}};
  const ContextSearchResult result = enrich();
  EXPECT_EQ(sources.reads(), (std::vector<std::string>{"visits", "pageFrames", "tabs"}));
  ASSERT_EQ(result.candidates.size(), 4u);
  EXPECT_TRUE(result.candidates[0].id().starts_with("tabsnap::"));
  EXPECT_TRUE(result.candidates[1].id().starts_with("visit::"));
  EXPECT_EQ(result.candidates[2].id(), "frame::3");
}

// File evidence and the result.

TEST_F(ContextualStagesTest, withoutAnAnchorTheBaselineComesBackUntouched) {
  EnrichmentState state = startState();
  state.timingText = "during specified period";
  const ContextSearchResult result = FileEvidenceStage::evidence(call(), state, sources.services());
  EXPECT_EQ(ids(result.candidates), ids(baseline));
  EXPECT_EQ(result.notice, plan.notice);
  EXPECT_TRUE(result.diagnostics.empty());
  EXPECT_TRUE(sources.log.empty());
}

TEST_F(ContextualStagesTest, onlyProjectQuestionsLookForTheProjectsOfObservedDocuments) {
  const std::string document = "/home/ana/Projects/budget-tool/notes/q3-plan.md";
  sources.existingFiles = {document};
  sources.projects = {{document, "/home/ana/Projects/budget-tool"}};
  for (const auto& [category, asksProject] :
       std::vector<std::pair<FileCategory, bool>>{{FileCategory::project, true},
                                                  {FileCategory::pdf, false}}) {
    plan = question(Kind::context, {"budget"});
    plan.intent.resourceType = ResourceType::file(category);
    sources.log.clear();
    EnrichmentState state = startState();
    state.anchorInterval = DateInterval{at(8, 0), at(10, 0)};
    state.timingText = "during specified period";
    state.activityObservations = {observation(at(9, 0), document)};
    FileEvidenceStage::evidence(call(), state, sources.services());
    const bool asked = std::ranges::find(sources.log, "project " + document) != sources.log.end();
    EXPECT_EQ(asked, asksProject);
    EXPECT_NE(std::ranges::find(sources.log, "file " + document), sources.log.end());
  }
}

TEST_F(ContextualStagesTest, observedDocumentsAreTheFirstTwentyStillOnDiskAndNotExcluded) {
  std::vector<MivoraActivity> observed;
  for (int n = 24; n >= 0; --n) {
    const std::string path = "/home/ana/Documents/doc-" + std::string(n < 10 ? "0" : "") +
                             std::to_string(n) + ".md";
    observed.push_back(observation(at(9, 0), path));
    if (n != 3) sources.existingFiles.insert(path);
  }
  observed.push_back(observation(at(9, 0), "/home/ana/Private/diary.md"));
  options.policy = IndexPolicy({"/home/ana/Private"}, {}, IndexPolicy::defaultSensitivePatterns());
  EnrichmentState state = startState();
  state.anchorInterval = DateInterval{at(8, 0), at(10, 0)};
  state.timingText = "during specified period";
  state.activityObservations = observed;
  const ContextSearchResult result = FileEvidenceStage::evidence(call(), state, sources.services());
  std::vector<std::string> lookedUp;
  for (const std::string& entry : sources.log) {
    if (entry.starts_with("file ")) lookedUp.push_back(entry.substr(5));
  }
  ASSERT_EQ(lookedUp.size(), 20u);
  EXPECT_EQ(lookedUp.front(), "/home/ana/Documents/doc-00.md");
  EXPECT_EQ(lookedUp.back(), "/home/ana/Documents/doc-19.md");
  const std::vector<std::string> shown = ids(result.candidates);
  EXPECT_EQ(std::ranges::count(shown, "/home/ana/Documents/doc-03.md"), 0);
  ASSERT_NE(std::ranges::find(shown, "/home/ana/Documents/doc-05.md"), shown.end());
  for (const SearchCandidate& candidate : result.candidates) {
    if (candidate.id() == "/home/ana/Documents/doc-05.md") {
      EXPECT_EQ(candidate.metadata().at(std::string(MetadataKey::localSearchText)),
                "indexed text of /home/ana/Documents/doc-05.md");
    }
  }
}

TEST_F(ContextualStagesTest, nothingKeptIsReportedInTheNoticeAndTheDiagnostics) {
  plan = question(Kind::context, {"budget"});
  sources.files = {fileAt("/home/ana/old.txt", at(2, 0))};
  EnrichmentState state = startState();
  state.anchorInterval = DateInterval{at(8, 0), at(10, 0)};
  state.timingText = "during specified period";
  const ContextSearchResult result = FileEvidenceStage::evidence(call(), state, sources.services());
  EXPECT_EQ(result.notice, plan.notice + " \u00b7 no item timestamps matched");
  EXPECT_EQ(result.diagnostics, std::vector{ContextDiagnostic::noEvidence});
  EXPECT_EQ(ids(result.candidates), ids(baseline));
  ASSERT_TRUE(sources.filesIntent);
  EXPECT_EQ(sources.filesIntent->timeRange, state.anchorInterval);
}

// Whatever the question, a source whose switch is off is not read.
TEST_F(ContextualStagesTest, aSourceSwitchedOffIsReadForNoQuestion) {
  struct Switch {
    const char* name;
    bool ContextSourceOptions::*flag;
    std::set<std::string> reads;  // the readers and lookups of the source
  };
  const std::vector<Switch> switches = {
      {"activity", &ContextSourceOptions::activity,
       {"segments", "activity", "pageFrames", "pageFramesMatchingAny", "tabs"}},
      {"calendar", &ContextSourceOptions::calendar, {"meetings"}},
      {"browser", &ContextSourceOptions::browser, {"visits"}},
      {"files", &ContextSourceOptions::files, {"files", "file", "project"}},
  };
  const DateInterval thisMorning{at(6, 0), at(12, 0)};
  ContextualMivora doingThisMorning = question(Kind::work);
  doingThisMorning.intent.timeRange = thisMorning;
  ContextualMivora website = question(Kind::browser);
  website.isWebsite = true;
  website.wantsTabs = true;
  const std::vector<ContextualMivora> questions = {
      doingThisMorning, question(Kind::work, {"budget"}), question(Kind::context, {"budget"}),
      question(Kind::meeting), website};
  for (const Switch& off : switches) {
    for (std::size_t n = 0; n < questions.size(); ++n) {
      SCOPED_TRACE(std::string(off.name) + " off, question " + std::to_string(n));
      sources = LoggingSources();
      sources.segments = {segment(1, at(9, 0), at(10, 0), "budget-tool")};
      sources.activity = {observation(at(9, 30), "/home/ana/budget.txt")};
      sources.existingFiles = {"/home/ana/budget.txt"};
      sources.meetings.meetings = {MivoraMeeting{"Budget", at(9, 0), at(10, 0)}};
      sources.visits.visits = {visit("budget", at(9, 10))};
      readers = sources.readers();
      plan = questions[n];
      options = allSources();
      options.*(off.flag) = false;
      enrich();
      for (const std::string& entry : sources.log) {
        EXPECT_FALSE(off.reads.contains(entry.substr(0, entry.find(' ')))) << entry;
      }
    }
  }
}

TEST_F(ContextualStagesTest, aPlainFileQuestionShowsTwentyWorkSegmentsFirstAndEqualScoresKeepTheirOrder) {
  plan = question(Kind::work);
  for (int n = 0; n < 25; ++n) {
    sources.segments.push_back(segment(100 + n, at(9, 59) - std::chrono::minutes(n), at(10, 0) - std::chrono::minutes(n), "p"));
  }
  sources.segments.insert(sources.segments.begin(), segment(99, at(9, 59), at(9, 59), "p", "Editor", 1));
  sources.files = {fileAt("/home/ana/b.txt", at(9, 0)), fileAt("/home/ana/a.txt", at(9, 0))};
  EnrichmentState state = startState();
  state.anchorInterval = DateInterval{at(8, 0), at(10, 0)};
  state.timingText = "during specified period";
  const ContextSearchResult result = FileEvidenceStage::evidence(call(), state, sources.services());
  const std::vector<std::string> shown = ids(result.candidates);
  ASSERT_EQ(shown.size(), 23u);
  EXPECT_EQ(shown.front(), "activity-segment::100");
  EXPECT_EQ(shown[19], "activity-segment::119");
  EXPECT_EQ((std::vector<std::string>(shown.begin() + 20, shown.end())),
            (std::vector<std::string>{"/home/ana/b.txt", "/home/ana/a.txt", "/home/ana/base.txt"}));
  EXPECT_TRUE(result.diagnostics.empty());
  EXPECT_EQ(result.candidates[20].metadata().at(std::string(MetadataKey::contextScore)),
            result.candidates[21].metadata().at(std::string(MetadataKey::contextScore)));
}

}  // namespace
}  // namespace mivora
