#include "core/shell/CodeAndMailAnswers.h"

#include <gtest/gtest.h>

#include "core/runtime/ManualMainLoop.h"
#include "model/TestSettings.h"
#include "shell/ShellTestCandidates.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using shelltest::candidate;
using shelltest::file;
using shelltest::ids;

QueryPlan planFor(QueryPlan::Source source, std::vector<std::string> people = {}) {
  QueryPlan plan;
  plan.source = source;
  plan.people = std::move(people);
  return plan;
}

SearchIntent intentWith(std::vector<std::string> keywords) {
  SearchIntent::Arguments arguments;
  arguments.keywords = std::move(keywords);
  return SearchIntent(std::move(arguments));
}

PlanAnswer answerOf(std::vector<SearchCandidate> rows, std::string summary) {
  return PlanAnswer{std::move(rows), std::move(summary)};
}

// Answers every mail plan and every code plan with a prepared answer, and refines plans when
// told to; records what it was handed.
class FakeIntelligence final : public CodeMailIntelligence {
 public:
  std::optional<PlanAnswer> mailAnswer(const QueryPlan& plan, const SearchIntent&,
                                       const std::vector<SearchCandidate>& savedFiles) override {
    mailPlans.push_back(plan);
    savedFilesSeen = ids(savedFiles);
    return mail;
  }
  std::optional<PlanAnswer> codeAnswer(const QueryPlan& plan,
                                       const std::vector<std::string>& keywords,
                                       const std::shared_ptr<MivoraStore>&) override {
    codePlans.push_back(plan);
    keywordsSeen = keywords;
    return code;
  }
  bool canRefinePlans() const override { return refines; }
  std::optional<QueryPlan> refinedPlan(std::string_view query, const QueryPlan&) override {
    refinedQueries.emplace_back(query);
    return refined;
  }

  std::optional<PlanAnswer> mail = answerOf({candidate("mail::1", SearchCandidateType::file)},
                                            "1 message from Ana");
  std::optional<PlanAnswer> code =
      answerOf({candidate("codedef::parse", SearchCandidateType::file)}, "Definition of parse");
  bool refines = true;
  std::optional<QueryPlan> refined;

  std::vector<QueryPlan> mailPlans;
  std::vector<QueryPlan> codePlans;
  std::vector<std::string> savedFilesSeen;
  std::vector<std::string> keywordsSeen;
  std::vector<std::string> refinedQueries;
};

class CodeAndMailAnswersTest : public ::testing::Test {
 protected:
  CodeAndMailAnswers make() {
    CodeAndMailAnswers::Environment env;
    env.mainLoop = &loop;
    env.runInBackground = inlineRunner();
    env.intelligence = intelligence;
    env.settings = settings;
    env.savedFiles = [this](const std::vector<std::string>& people, int limit) {
      savedFilesAsked.push_back({people, limit});
      return std::vector<SearchCandidate>{file("/home/ana/Downloads/invoice.pdf")};
    };
    env.indexStore = [this] {
      ++storeReads;
      return std::shared_ptr<MivoraStore>();
    };
    CodeAndMailAnswers::Host host;
    host.searchGeneration = [this] { return generation; };
    host.setCandidates = [this](std::vector<SearchCandidate> rows) {
      events.push_back("candidates " + std::to_string(rows.size()));
      shown = std::move(rows);
    };
    host.setSelectedIndex = [this](int index) {
      events.push_back("selected " + std::to_string(index));
    };
    host.setSearching = [this](bool on) { events.push_back(on ? "searching" : "not searching"); };
    host.setActiveRerankSource = [this](RerankSource source) {
      events.push_back("ranked by " + std::string(toString(source)));
    };
    host.setStatusMessage = [this](std::string text) { events.push_back("status " + text); };
    return CodeAndMailAnswers(env, host);
  }

  ManualMainLoop loop;
  std::shared_ptr<UserSettings> settings = settingsWith();
  std::shared_ptr<FakeIntelligence> intelligence = std::make_shared<FakeIntelligence>();
  std::uint64_t generation = 3;
  std::vector<std::pair<std::vector<std::string>, int>> savedFilesAsked;
  int storeReads = 0;
  std::vector<std::string> events;
  std::vector<SearchCandidate> shown;
};

TEST_F(CodeAndMailAnswersTest, aDirectAnswerComesFromTheServiceOfThePlanWhileItsSourceIsOn) {
  struct Row {
    std::string name;
    QueryPlan::Source source;
    bool mailOn;
    bool filesOn;
    std::optional<std::string> summary;
  };
  const std::vector<Row> rows = {
      {"mail", QueryPlan::Source::mail, true, true, "1 message from Ana"},
      {"mailSwitchedOff", QueryPlan::Source::mail, false, true, std::nullopt},
      {"mailWithFilesOff", QueryPlan::Source::mail, true, false, "1 message from Ana"},
      {"code", QueryPlan::Source::code, true, true, "Definition of parse"},
      {"codeWithFilesOff", QueryPlan::Source::code, true, false, std::nullopt},
      {"codeWithMailOff", QueryPlan::Source::code, false, true, "Definition of parse"},
      {"messages", QueryPlan::Source::messages, true, true, std::nullopt},
      {"files", QueryPlan::Source::files, true, true, std::nullopt},
      {"any", QueryPlan::Source::any, true, true, std::nullopt},
  };
  CodeAndMailAnswers answers = make();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    settings->setMailEnabled(row.mailOn);
    settings->setFilesEnabled(row.filesOn);
    std::optional<PlanAnswer> found = answers.answer(planFor(row.source), intentWith({}));
    ASSERT_EQ(found.has_value(), row.summary.has_value());
    if (found) {
      EXPECT_EQ(found->summary, *row.summary);
    }
  }
}

TEST_F(CodeAndMailAnswersTest, theAnsweringServicesAreHandedSavedFilesOrKeywords) {
  CodeAndMailAnswers answers = make();
  answers.answer(planFor(QueryPlan::Source::mail, {"Ana Lima"}), intentWith({}));
  ASSERT_EQ(savedFilesAsked.size(), 1u);
  EXPECT_EQ(savedFilesAsked[0].first, std::vector<std::string>{"Ana Lima"});
  EXPECT_EQ(savedFilesAsked[0].second, 40);
  EXPECT_EQ(intelligence->savedFilesSeen,
            std::vector<std::string>{"/home/ana/Downloads/invoice.pdf"});

  answers.answer(planFor(QueryPlan::Source::mail), intentWith({}));
  EXPECT_EQ(savedFilesAsked.size(), 1u);  // nobody named: no files asked for
  EXPECT_TRUE(intelligence->savedFilesSeen.empty());

  answers.answer(planFor(QueryPlan::Source::code), intentWith({"parse", "config"}));
  EXPECT_EQ(storeReads, 1);
  EXPECT_EQ(intelligence->keywordsSeen, (std::vector<std::string>{"parse", "config"}));
}

TEST_F(CodeAndMailAnswersTest, onlyAnAnswerOfSystemTogglesIsAPermissionPrompt) {
  const SearchCandidate prompt = candidate("toggle:allowFullDiskAccess",
                                           SearchCandidateType::systemToggle);
  const SearchCandidate message = candidate("mail::1", SearchCandidateType::file);
  EXPECT_TRUE(CodeAndMailAnswers::isPermissionPrompt(answerOf({}, "")));
  EXPECT_TRUE(CodeAndMailAnswers::isPermissionPrompt(
      answerOf({prompt}, "Orvanta cannot read your mail folder")));
  EXPECT_FALSE(CodeAndMailAnswers::isPermissionPrompt(answerOf({prompt, message}, "")));
  EXPECT_FALSE(CodeAndMailAnswers::isPermissionPrompt(answerOf({message}, "")));
}

TEST_F(CodeAndMailAnswersTest, anAnswerShownAloneSelectsItsFirstRowStopsTheSpinnerAndSummarises) {
  CodeAndMailAnswers answers = make();
  answers.show(*intelligence->code, /*viaModel=*/false);
  EXPECT_EQ(ids(shown), std::vector<std::string>{"codedef::parse"});
  EXPECT_EQ(events, (std::vector<std::string>{"candidates 1", "selected 0", "not searching",
                                              "ranked by local", "status Definition of parse"}));
}

TEST_F(CodeAndMailAnswersTest, aRefinementStartsOnlyForLongSpecialisedQueriesTheModelCanRefine) {
  struct Row {
    std::string name;
    bool modelCanRefine;
    QueryPlan::Source source;
    std::string query;
    bool asksThePlanner;
  };
  const std::vector<Row> rows = {
      {"fourWords", true, QueryPlan::Source::code, "where is config parsed", true},
      {"fourWordsOfMail", true, QueryPlan::Source::mail, "pdf ana sent me", true},
      {"threeWords", true, QueryPlan::Source::code, "config parser function", false},
      {"modelUnavailableOrOff", false, QueryPlan::Source::code, "where is config parsed", false},
      {"notSpecialised", true, QueryPlan::Source::files, "where is config parsed", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    intelligence->refinedQueries.clear();
    intelligence->refines = row.modelCanRefine;
    CodeAndMailAnswers answers = make();
    answers.refine(row.query, planFor(row.source), intentWith({}), generation);
    loop.advance(400ms);
    EXPECT_EQ(!intelligence->refinedQueries.empty(), row.asksThePlanner);
  }
}

TEST_F(CodeAndMailAnswersTest, aBetterPlanIsAnsweredAndShownAfterAPauseOf400Ms) {
  intelligence->refined = planFor(QueryPlan::Source::code);
  intelligence->refined->symbol = "parseConfig";
  CodeAndMailAnswers answers = make();
  answers.refine("where is config parsed", planFor(QueryPlan::Source::code), intentWith({}),
                 generation);
  loop.advance(399ms);
  EXPECT_TRUE(intelligence->refinedQueries.empty());
  loop.advance(1ms);
  EXPECT_EQ(intelligence->refinedQueries, std::vector<std::string>{"where is config parsed"});
  ASSERT_EQ(intelligence->codePlans.size(), 1u);
  EXPECT_EQ(intelligence->codePlans[0].symbol, "parseConfig");
  EXPECT_EQ(events.back(), "status Definition of parse");
}

TEST_F(CodeAndMailAnswersTest, aRefinementThatIsStaleOrBringsNothingNewShowsNothing) {
  struct Row {
    std::string name;
    bool samePlan;
    bool typeDuringPause;
    bool refineAgain;
    bool noAnswer;
    bool asksThePlanner;
  };
  const std::vector<Row> rows = {
      {"refinedPlanEqualsTheRules", true, false, false, false, true},
      {"typingDuringThePause", false, true, false, false, false},
      {"replacedByANewerRefinement", false, false, true, false, false},
      {"refinedPlanWithoutAnAnswer", false, false, false, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    events.clear();
    intelligence->refinedQueries.clear();
    intelligence->refined = planFor(QueryPlan::Source::code);
    if (!row.samePlan) intelligence->refined->symbol = "parseConfig";
    intelligence->refines = true;
    std::optional<PlanAnswer> code = intelligence->code;
    if (row.noAnswer) intelligence->code.reset();
    CodeAndMailAnswers answers = make();
    answers.refine("where is config parsed", planFor(QueryPlan::Source::code), intentWith({}),
                   generation);
    loop.advance(200ms);
    if (row.typeDuringPause) ++generation;
    if (row.refineAgain) {
      // The next search's refinement does not start (three words) but still cancels this one.
      answers.refine("config parser function", planFor(QueryPlan::Source::code), intentWith({}),
                     generation);
    }
    loop.advance(200ms);
    EXPECT_EQ(!intelligence->refinedQueries.empty(), row.asksThePlanner);
    EXPECT_TRUE(events.empty());
    intelligence->code = code;
  }
}

TEST_F(CodeAndMailAnswersTest, aRefinementWhoseOwnerIsGoneShowsNothing) {
  intelligence->refined = planFor(QueryPlan::Source::code);
  intelligence->refined->symbol = "parseConfig";
  {
    CodeAndMailAnswers answers = make();
    answers.refine("where is config parsed", planFor(QueryPlan::Source::code), intentWith({}),
                   generation);
  }
  loop.advance(400ms);
  EXPECT_TRUE(intelligence->refinedQueries.empty());
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace mivora
