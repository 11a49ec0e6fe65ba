#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "NamedRows.h"
#include "core/diagnostics/LiveEvalReport.h"
#include "core/model/MetadataKey.h"

namespace mivora::LiveEval {
namespace {

using mivora::PrintTo;

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;  // keeps the keys in the order of the text

SearchCandidate fileCandidate(const std::string& path, double score = 0.5) {
  SearchCandidate::Fields fields;
  fields.id = path;
  fields.type = SearchCandidateType::file;
  fields.title = path.substr(path.rfind('/') + 1);
  fields.path = Url::fromFilePath(path);
  fields.localScore = score;
  return SearchCandidate(std::move(fields));
}

// The keys of an object in the order the text writes them.
std::vector<std::string> keysInTextOrder(const OrderedJson& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

Row fullRow() {
  Row row;
  row.id = "q1";
  row.query = "invoice pdf";
  row.route = "files";
  row.firstResultMs = 412;
  row.settledMs = 1630;
  row.status = "3 results";
  row.understood = "PDF files";
  row.plan = std::map<std::string, std::string>{{"task", "find"}, {"keywords", "invoice"}};
  row.stages = {{"retrieve", 120}, {"paint", 240}};
  row.results = {Result{.rank = 1,
                        .type = "file",
                        .title = "invoice.pdf",
                        .subtitle = "Documents",
                        .path = "/home/u/Documents/invoice.pdf",
                        .url = "https://example.com/a/b",
                        .section = "Files",
                        .score = 0.875,
                        .why = "name|content"}};
  return row;
}

TEST(RenderReportTest, writesPrettyPrintedSortedKeysAndEscapedSlashes) {
  const std::string text = renderReport({fullRow()});

  EXPECT_NE(text.find("\n  {\n"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("\/home\/u\/Documents\/invoice.pdf")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("https:\/\/example.com\/a\/b")"), std::string::npos) << text;
  for (std::size_t slash = text.find('/'); slash != std::string::npos;
       slash = text.find('/', slash + 1)) {
    EXPECT_EQ(text[slash - 1], '\\') << "unescaped / at " << slash;
  }

  const OrderedJson report = OrderedJson::parse(text);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(keysInTextOrder(report[0]),
            (std::vector<std::string>{"firstResultMs", "id", "plan", "query", "results", "route",
                                      "settled", "settledMs", "stages", "status", "understood"}));
  EXPECT_EQ(keysInTextOrder(report[0]["results"][0]),
            (std::vector<std::string>{"path", "rank", "score", "section", "subtitle", "title",
                                      "type", "url", "why"}));
  EXPECT_EQ(keysInTextOrder(report[0]["plan"]), (std::vector<std::string>{"keywords", "task"}));
  EXPECT_EQ(keysInTextOrder(report[0]["stages"]), (std::vector<std::string>{"paint", "retrieve"}));
}

TEST(RenderReportTest, readsBackAsTheRowWithTheSlashesRestored) {
  const Json report = Json::parse(renderReport({fullRow()}));
  const Json& row = report.at(0);
  EXPECT_EQ(row["route"], "files");
  EXPECT_EQ(row["firstResultMs"], 412);
  EXPECT_EQ(row["settledMs"], 1630);
  EXPECT_EQ(row["plan"], (Json{{"task", "find"}, {"keywords", "invoice"}}));
  EXPECT_EQ(row["stages"], (Json{{"retrieve", 120}, {"paint", 240}}));
  EXPECT_EQ(row["results"][0]["path"], "/home/u/Documents/invoice.pdf");
  EXPECT_EQ(row["results"][0]["score"], 0.875);
}

TEST(RenderReportTest, leavesAbsentOptionalsOut) {
  Row row;
  row.id = "q2";
  row.query = "nothing here";
  row.settledMs = 5;
  row.status = "No results";
  row.results = {Result{.rank = 1, .type = "application", .title = "Files", .score = 0.1}};

  const OrderedJson report = OrderedJson::parse(renderReport({row}));

  EXPECT_EQ(keysInTextOrder(report[0]),
            (std::vector<std::string>{"id", "query", "results", "settled", "settledMs", "stages",
                                      "status"}));
  EXPECT_EQ(report[0]["stages"], OrderedJson::object());
  EXPECT_EQ(keysInTextOrder(report[0]["results"][0]),
            (std::vector<std::string>{"rank", "score", "title", "type"}));
  EXPECT_EQ(renderReport({}), "[]");
}

TEST(ResultsForTest, keepsTheFirstEightRankedFromOne) {
  std::vector<SearchCandidate> candidates;
  for (int i = 0; i < 11; ++i) candidates.push_back(fileCandidate("/f/" + std::to_string(i)));

  const std::vector<Result> results = resultsFor(candidates);

  ASSERT_EQ(results.size(), kReportedResults);
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].rank, static_cast<int>(i) + 1);
    EXPECT_EQ(results[i].path, "/f/" + std::to_string(i));
  }
  EXPECT_EQ(resultsFor({candidates.begin(), candidates.begin() + 3}).size(), 3u);
}

TEST(ResultForTest, takesTheUrlFromTheSourceElseTheTabAndTheRestFromMetadata) {
  SearchCandidate::Fields fields;
  fields.id = "tab:1";
  fields.type = SearchCandidateType::webPage;
  fields.title = "Docs";
  fields.localScore = 0.4567;
  fields.metadata = {{std::string(MetadataKey::tabURL), "https://docs.example/"},
                     {std::string(MetadataKey::section), "Tabs"},
                     {std::string(MetadataKey::why), "title|recent"}};
  SearchCandidate tab(fields);
  fields.sourceUrl = "https://source.example/";
  SearchCandidate sourced(fields);

  const Result fromTab = resultFor(tab, 2);
  EXPECT_EQ(fromTab, (Result{.rank = 2,
                             .type = "webPage",
                             .title = "Docs",
                             .url = "https://docs.example/",
                             .section = "Tabs",
                             .score = 0.457,
                             .why = "title|recent"}));
  EXPECT_EQ(resultFor(sourced, 1).url, "https://source.example/");
}

struct ScoreCase {
  const char* name;
  double score;
  double reported;
};

class ReportedScoreTest : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(ReportedScoreTest, roundsToThreeDecimalsHalvesAwayFromZero) {
  EXPECT_DOUBLE_EQ(reportedScore(GetParam().score), GetParam().reported);
}

INSTANTIATE_TEST_SUITE_P(Scores, ReportedScoreTest,
                         ::testing::Values(ScoreCase{"down", 0.12345, 0.123},
                                           ScoreCase{"halfUp", 0.0005, 0.001},
                                           ScoreCase{"negativeHalfAway", -0.0005, -0.001},
                                           ScoreCase{"carriesToWhole", 1.9996, 2.0},
                                           ScoreCase{"zero", 0, 0}),
                         rowName);

}  // namespace
}  // namespace mivora::LiveEval
