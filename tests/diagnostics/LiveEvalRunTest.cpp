#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/diagnostics/LiveEvalRun.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ManualMainLoop.h"
#include "platform/FileContents.h"
#include "store/ScratchFolder.h"

namespace mivora::LiveEval {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// What the launcher shows; the test changes it on the main loop as a search would. Typing a
// query unsettles it; the query's script settles it again.
struct Screen {
  std::vector<std::string> typed;
  std::vector<std::chrono::milliseconds> typedAt;
  std::vector<SearchCandidate> candidates;
  std::string status = "Ready";
  std::optional<std::string> intent;
  bool searching = false;
  bool settled = true;
  std::optional<MivoraPlan> plan;
  std::vector<EvaluatedLauncher::Stage> stages;
  // Called for every typed text, after it is recorded.
  std::function<void(const std::string&)> onQuery;
  std::function<void()> changed;
  std::size_t rowsFor = 0;  // how many texts had been typed when the rows were last written

  // The typed query's own search writes its rows.
  void show(std::vector<SearchCandidate> rows) {
    candidates = std::move(rows);
    rowsFor = typed.size();
    tell();
  }
  void setStatus(std::string text) {
    status = std::move(text);
    tell();
  }
  void settle() {
    searching = false;
    settled = true;
    tell();
  }
  void tell() const {
    if (changed) changed();
  }
};

class ScriptedLauncher final : public EvaluatedLauncher {
 public:
  ScriptedLauncher(std::shared_ptr<Screen> screen, const ManualMainLoop& loop)
      : screen_(std::move(screen)), loop_(loop) {}

  void setQuery(std::string text) override {
    screen_->typed.push_back(text);
    screen_->typedAt.push_back(loop_.elapsed());
    screen_->settled = false;
    if (screen_->onQuery) screen_->onQuery(text);
  }
  const std::vector<SearchCandidate>& candidates() const override { return screen_->candidates; }
  bool showsOwnRows() const override { return screen_->rowsFor == screen_->typed.size(); }
  bool isSettled() const override { return screen_->settled; }
  void onChange(std::function<void()> listener) override {
    screen_->changed = std::move(listener);
  }
  std::string statusMessage() const override { return screen_->status; }
  std::optional<std::string> detectedIntentDescription() const override {
    return screen_->intent;
  }
  bool isSearching() const override { return screen_->searching; }
  std::optional<MivoraPlan> currentPlan() const override { return screen_->plan; }
  std::vector<Stage> debugStages() const override { return screen_->stages; }

 private:
  std::shared_ptr<Screen> screen_;
  const ManualMainLoop& loop_;
};

SearchCandidate pdf(int number) {
  SearchCandidate::Fields fields;
  fields.id = "/docs/" + std::to_string(number) + ".pdf";
  fields.title = std::to_string(number) + ".pdf";
  fields.path = Url::fromFilePath(fields.id);
  fields.localScore = 0.9;
  return SearchCandidate(std::move(fields));
}

class LiveEvalRunTest : public ::testing::Test {
 protected:
  // Runs the evaluation on the manual main loop until it finishes (or a minute has passed).
  void run(const std::filesystem::path& input, const std::filesystem::path& output) {
    Environment environment;
    environment.mainLoop = &loop_;
    environment.clock = clock_;
    environment.runInBackground = [](std::function<void()> job) { job(); };
    environment.preparations = {[this] { ++preparations_; }};
    environment.makeLauncher = [this]() -> std::unique_ptr<EvaluatedLauncher> {
      ++launchersMade_;
      return std::make_unique<ScriptedLauncher>(screen_, loop_);
    };
    environment.warmUps = {[this] { ++warmUps_; }, [this] { ++warmUps_; }};
    environment.errors = &errors_;
    LiveEval::run({input, output}, std::move(environment), [this](int status) {
      status_ = status;
      finishedAt_ = loop_.elapsed();
    });
    loop_.advance(60s);
  }

  // After each typed query: searching at once, then the changes at their times.
  void onQuery(std::string query, std::vector<std::pair<std::chrono::milliseconds,
                                                        std::function<void(Screen&)>>> changes) {
    queryScripts_.emplace_back(std::move(query), std::move(changes));
    screen_->onQuery = [this](const std::string& typed) {
      for (auto& [query, changes] : queryScripts_) {
        if (query != typed) continue;
        for (auto& [delay, change] : changes) {
          loop_.postAfter(delay, [this, change] { change(*screen_); });
        }
      }
    };
  }

  // The empty query shows the suggestions and settles at once.
  void emptyQuerySettlesAtOnce() {
    onQuery("", {{0ms, [](Screen& s) {
                    s.show({});
                    s.setStatus("Type to search");
                    s.settle();
                  }}});
  }

  static std::optional<Json> report(const std::filesystem::path& output) {
    const std::optional<std::string> text = fileContents(output);
    if (!text) return std::nullopt;
    return Json::parse(*text);
  }

  const storetest::ScratchFolder folder_;
  const std::shared_ptr<ManualClock> clock_ =
      std::make_shared<ManualClock>(dateFromSecondsSince1970(1'800'000'000));
  ManualMainLoop loop_{clock_.get()};
  const std::shared_ptr<Screen> screen_ = std::make_shared<Screen>();
  std::vector<std::pair<std::string, std::vector<std::pair<std::chrono::milliseconds,
                                                           std::function<void(Screen&)>>>>>
      queryScripts_;
  std::ostringstream errors_;
  std::optional<int> status_;
  std::chrono::milliseconds finishedAt_{0};
  int preparations_ = 0;
  int launchersMade_ = 0;
  int warmUps_ = 0;
};

TEST_F(LiveEvalRunTest, recordsWhatTheLauncherShowsOnceItsSearchHasSettled) {
  const auto input = folder_.write("in.jsonl",
                                   "{\"id\":\"q1\",\"q\":\"invoice pdf\"}\r\n"
                                   "{\"id\":3,\"q\":\"numeric id\"}\r\n"
                                   "{\"id\":\"q2\",\"q\":\"zzz\"}\r\n");
  const auto output = folder_ / "out" / "report.json";
  emptyQuerySettlesAtOnce();
  onQuery("invoice pdf", {{0ms, [](Screen& s) { s.searching = true; }},
                          {250ms,
                           [](Screen& s) {
                             MivoraPlan plan;
                             plan.route = MivoraPlan::Route::files;
                             plan.keywords = {"invoice"};
                             plan.fileKind = FileCategory::pdf;
                             s.plan = plan;
                             s.stages = {{"retrieve", 120}, {"paint", 240}, {"retrieve", 130}};
                             s.intent = "PDF files";
                             s.searching = false;
                             std::vector<SearchCandidate> rows;
                             for (int i = 0; i < 10; ++i) rows.push_back(pdf(i));
                             s.show(std::move(rows));
                             s.setStatus("10 results");
                           }},
                          // A late step after the spinner stopped: it is waited for.
                          {1050ms, [](Screen& s) { s.setStatus("10 results · reranked"); }},
                          {1400ms, [](Screen& s) { s.settle(); }}});
  onQuery("zzz", {{0ms, [](Screen& s) {
                     s.plan.reset();
                     s.intent.reset();
                     s.stages = {{"retrieve", 40}};
                     s.setStatus("No results");
                     s.settle();
                   }}});

  run(input, output);

  ASSERT_EQ(status_, kExitSuccess);
  EXPECT_EQ(screen_->typed, (std::vector<std::string>{"", "invoice pdf", "", "zzz"}));
  // Each text is typed as soon as the one before has settled.
  EXPECT_EQ(screen_->typedAt, (std::vector<std::chrono::milliseconds>{0ms, 0ms, 1400ms, 1400ms}));
  EXPECT_EQ(finishedAt_, 1400ms);
  EXPECT_EQ(errors_.str(), "[1/2] invoice pdf → 0.pdf\n[2/2] zzz → —\n");
  const std::optional<Json> rows = report(output);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);

  const Json& first = (*rows)[0];
  EXPECT_EQ(first["id"], "q1");
  EXPECT_EQ(first["query"], "invoice pdf");
  EXPECT_EQ(first["route"], "files");
  EXPECT_EQ(first["firstResultMs"], 250);
  EXPECT_EQ(first["settledMs"], 1050);  // the last change of the rows or status
  EXPECT_EQ(first["settled"], true);
  EXPECT_EQ(first["status"], "10 results · reranked");
  EXPECT_EQ(first["understood"], "PDF files");
  EXPECT_EQ(first["plan"]["fileKind"], "pdf");
  EXPECT_EQ(first["plan"]["keywords"], "invoice");
  EXPECT_EQ(first["stages"], (Json{{"retrieve", 130}, {"paint", 240}}));
  ASSERT_EQ(first["results"].size(), 8u);
  EXPECT_EQ(first["results"][0]["title"], "0.pdf");
  EXPECT_EQ(first["results"][7]["rank"], 8);

  const Json& second = (*rows)[1];
  EXPECT_EQ(second["id"], "q2");
  EXPECT_FALSE(second.contains("firstResultMs"));
  EXPECT_EQ(second["settledMs"], 0);
  EXPECT_FALSE(second.contains("route"));
  EXPECT_FALSE(second.contains("plan"));
  EXPECT_FALSE(second.contains("understood"));
  EXPECT_EQ(second["results"], Json::array());
  EXPECT_EQ(second["stages"], (Json{{"retrieve", 40}}));
}

TEST_F(LiveEvalRunTest, aSearchThatNeverSettlesIsRecordedAtTheTimeLimit) {
  const auto input = folder_.write("in.jsonl", "{\"id\":\"1\",\"q\":\"slow\"}\n");
  const auto output = folder_ / "report.json";
  emptyQuerySettlesAtOnce();
  onQuery("slow", {{0ms, [](Screen& s) { s.searching = true; }},
                   {200ms, [](Screen& s) { s.show({pdf(1)}); }}});

  run(input, output);

  ASSERT_EQ(status_, kExitSuccess);
  EXPECT_EQ(finishedAt_, kQueryTimeLimit);
  const std::optional<Json> rows = report(output);
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[0]["settledMs"], 200);
  EXPECT_EQ((*rows)[0]["firstResultMs"], 200);
  // What was shown at the limit is told apart from an answer.
  EXPECT_EQ((*rows)[0]["settled"], false);
}

// The launcher's own start-up work and the empty query's suggestions are waited for before a
// query is typed; an empty query that never settles holds the next query up to the time limit.
TEST_F(LiveEvalRunTest, typesEachQueryOnceTheStartUpAndTheEmptyQueryHaveSettled) {
  const auto input = folder_.write("in.jsonl", "{\"id\":\"1\",\"q\":\"alpha\"}\n");
  const auto output = folder_ / "report.json";
  screen_->settled = false;
  loop_.postAfter(700ms, [this] { screen_->settle(); });
  onQuery("", {{0ms, [](Screen& s) { s.setStatus("Suggested"); }}});
  onQuery("alpha", {{30ms, [](Screen& s) {
                       s.show({pdf(1)});
                       s.settle();
                     }}});

  run(input, output);

  EXPECT_EQ(screen_->typedAt, (std::vector<std::chrono::milliseconds>{700ms, 700ms + kQueryTimeLimit}));
  EXPECT_EQ(finishedAt_, 730ms + kQueryTimeLimit);
}

// The empty query between two queries leaves the list as it was, so a query's first changes
// may still show the rows of the one before: only the query's own rows count, from the
// moment they are written, and a query whose own list stays empty has no first result.
TEST_F(LiveEvalRunTest, rowsLeftByThePreviousQueryAreNotTheFirstResult) {
  const auto input = folder_.write("in.jsonl",
                                   "{\"id\":\"1\",\"q\":\"alpha\"}\n"
                                   "{\"id\":\"2\",\"q\":\"beta\"}\n"
                                   "{\"id\":\"3\",\"q\":\"zzz\"}\n");
  const auto output = folder_ / "report.json";
  onQuery("", {{0ms, [](Screen& s) {
                  s.setStatus("Type to search");
                  s.settle();
                }}});
  onQuery("alpha", {{50ms, [](Screen& s) {
                       s.show({pdf(1)});
                       s.settle();
                     }}});
  onQuery("beta", {{0ms, [](Screen& s) { s.setStatus("Searching…"); }},
                   {130ms,
                    [](Screen& s) {
                      s.show({pdf(2)});
                      s.settle();
                    }}});
  onQuery("zzz", {{40ms, [](Screen& s) {
                     s.show({});
                     s.settle();
                   }}});

  run(input, output);

  const std::optional<Json> rows = report(output);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0]["firstResultMs"], 50);
  EXPECT_EQ((*rows)[1]["firstResultMs"], 130);
  EXPECT_FALSE((*rows)[2].contains("firstResultMs"));
}

TEST_F(LiveEvalRunTest, anEmptyInputWritesAnEmptyReportAfterTheWholeWarmUp) {
  const auto input = folder_.write("in.jsonl", "");
  const auto output = folder_ / "report.json";
  screen_->settled = false;
  loop_.postAfter(400ms, [this] { screen_->settle(); });

  run(input, output);

  EXPECT_EQ(status_, kExitSuccess);
  EXPECT_EQ(finishedAt_, 400ms);  // once the launcher's start-up has settled
  EXPECT_EQ(preparations_, 1);
  EXPECT_EQ(launchersMade_, 1);
  EXPECT_EQ(warmUps_, 2);
  EXPECT_TRUE(screen_->typed.empty());
  EXPECT_EQ(fileContents(output), "[]");
  EXPECT_EQ(errors_.str(), "");
}

TEST_F(LiveEvalRunTest, anUnreadableInputEndsWithStatusTwoBeforeAnyWork) {
  const auto input = folder_ / "missing.jsonl";
  const auto output = folder_ / "report.json";

  run(input, output);

  EXPECT_EQ(status_, kExitFailure);
  EXPECT_EQ(errors_.str(), "cannot read " + input.string() + "\n");
  EXPECT_EQ(preparations_ + launchersMade_ + warmUps_, 0);
  EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(LiveEvalRunTest, anUnwritableReportEndsWithStatusTwo) {
  const auto input = folder_.write("in.jsonl", "");
  const auto blocker = folder_.write("file", "not a folder");
  const auto output = blocker / "report.json";

  run(input, output);

  EXPECT_EQ(status_, kExitFailure);
  EXPECT_EQ(errors_.str(), "cannot write " + output.string() + "\n");
}

}  // namespace
}  // namespace mivora::LiveEval
