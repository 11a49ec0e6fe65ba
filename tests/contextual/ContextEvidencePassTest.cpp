#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/contextual/ContextEvidencePass.h"
#include "core/contextual/ContextScoring.h"
#include "core/model/MetadataValue.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using Relation = ContextualMivora::Relation;

const Date kStart = dateFromSecondsSince1970(1'772'450'100);
const DateInterval kInterval{kStart, kStart + 1h};

ContextualMivora question(Relation relation, std::vector<std::string> keywords = {}) {
  ContextualMivora plan;
  plan.relation = relation;
  plan.intent = SearchIntent({.keywords = std::move(keywords)});
  return plan;
}

SearchCandidate file(const std::string& path, std::optional<Date> modified = std::nullopt,
                     CandidateMetadata metadata = {}) {
  return SearchCandidate({.id = path,
                          .type = SearchCandidateType::file,
                          .title = Url::fromFilePath(path).lastPathComponent(),
                          .path = Url::fromFilePath(path),
                          .modifiedAt = modified,
                          .metadata = std::move(metadata)});
}

SearchCandidate page(std::string id, std::optional<Date> visited = std::nullopt) {
  return SearchCandidate({.id = std::move(id),
                          .type = SearchCandidateType::webPage,
                          .title = "Page",
                          .lastOpenedAt = visited});
}

SearchCandidate clip(std::string id) {
  return SearchCandidate(
      {.id = std::move(id), .type = SearchCandidateType::clipboard, .title = "copied text"});
}

MivoraActivity activity(Date date, MivoraActivity::Kind kind) {
  MivoraActivity made;
  made.date = date;
  made.app = "Text Editor";
  made.kind = kind;
  return made;
}

ContextEvidencePass pass(ContextualMivora plan, std::vector<MivoraActivity> observations = {},
                         std::set<std::string> projectDocuments = {},
                         std::set<std::string> clipboard = {},
                         SemanticSimilarity similarity = {}) {
  return ContextEvidencePass({.plan = std::move(plan),
                              .observations = std::move(observations),
                              .projectDocumentIds = std::move(projectDocuments),
                              .clipboardIds = std::move(clipboard),
                              .interval = kInterval,
                              .similarity = std::move(similarity)});
}

TEST(ContextEvidencePass, aFileTheIntervalDatesIsKeptScoredExplainedAndTagged) {
  auto evidence = pass(question(Relation::during));
  const auto kept = evidence.attach(file("/home/ana/notes.txt", kStart + 30min));
  ASSERT_TRUE(kept);
  const auto& metadata = kept->metadata();
  EXPECT_EQ(metadata.at("contextEvidence"), "Modified; viewing unverified");
  EXPECT_EQ(metadata.at("localContextOnly"), "true");
  EXPECT_EQ(metadata.at("evidenceScore"), "0.1");
  EXPECT_EQ(metadata.at("semanticOCRScore"), "0");
  EXPECT_EQ(metadata.at("timeProximityScore"), "1");
  EXPECT_EQ(metadata.at("usageAffinityScore"), "0");
  EXPECT_EQ(metadata.at("lexicalScore"), "0.8");
  EXPECT_DOUBLE_EQ(kept->localScore(), 0.35 * 0.1 + 0.15 * 1 + 0.15 * 0.8);
  EXPECT_EQ(MetadataValue::parseReal(metadata.at("contextScore")), kept->localScore())
      << "written in the shortest form that reads back the same";
  EXPECT_EQ(metadata.at("why"), "context-time");
  EXPECT_EQ(evidence.explanations().at("/home/ana/notes.txt"),
            (std::vector<EvidenceExplanation>{{.kind = EvidenceExplanation::Kind::timestampInference,
                                               .text = "Modified; viewing unverified",
                                               .source = EvidenceSource::fileSystem,
                                               .strength = EvidenceStrength::inferredTimestamp,
                                               .timestamp = kStart + 30min,
                                               .verified = false}}));
}

TEST(ContextEvidencePass, beforeAndAfterKeepOnlyWhatTheirOwnDatesPlace) {
  MivoraActivity opened = activity(kStart + 10min, MivoraActivity::Kind::opened);
  opened.documentPath = "/home/ana/undated.txt";
  for (Relation relation : {Relation::before, Relation::after}) {
    auto evidence = pass(question(relation), {opened});
    EXPECT_FALSE(evidence.attach(file("/home/ana/undated.txt"))) << "no activity is consulted";
    const auto dated = evidence.attach(page("https://example.org/", kStart + 1min));
    ASSERT_TRUE(dated);
    EXPECT_EQ(dated->metadata().at("contextEvidence"), "Visited; viewing unverified");
  }
}

TEST(ContextEvidencePass, duringAnObservedDocumentExplainsItsFile) {
  MivoraActivity edited = activity(kStart + 10min, MivoraActivity::Kind::edited);
  edited.documentPath = "/home/ana/report.odt";
  edited.resourceID = "https://example.org/page";
  auto evidence = pass(question(Relation::during), {edited});
  const auto kept = evidence.attach(file("/home/ana/report.odt"));
  ASSERT_TRUE(kept) << "undated, but the activity proves it";
  EXPECT_EQ(kept->metadata().at("contextEvidence"), ContextScoring::observedExplanation(edited).text);
  EXPECT_EQ(kept->metadata().at("evidenceScore"), "0.3");
  EXPECT_EQ(evidence.explanations().at("/home/ana/report.odt").front().kind,
            EvidenceExplanation::Kind::observed);
  EXPECT_FALSE(evidence.attach(page("https://example.org/page")))
      << "a web page the activity proves is still dropped without a date of its own";
  const auto visited = evidence.attach(page("https://example.org/page", kStart + 5min));
  ASSERT_TRUE(visited);
  EXPECT_EQ(visited->metadata().at("contextEvidence"),
            ContextScoring::observedExplanation(edited).text);
}

TEST(ContextEvidencePass, aClipboardIdInBothSetsTakesTheFirstObservation) {
  const MivoraActivity first = activity(kStart + 10min, MivoraActivity::Kind::workedOn);
  const MivoraActivity second = activity(kStart + 20min, MivoraActivity::Kind::copied);
  auto withObservations =
      pass(question(Relation::during), {first, second}, {"clip::7"}, {"clip::7"});
  const auto explained = withObservations.attach(clip("clip::7"));
  ASSERT_TRUE(explained);
  EXPECT_EQ(explained->metadata().at("contextEvidence"),
            ContextScoring::observedExplanation(first).text);

  auto without = pass(question(Relation::during), {}, {"clip::7"}, {"clip::7"});
  const auto unverified = without.attach(clip("clip::7"));
  ASSERT_TRUE(unverified);
  EXPECT_EQ(unverified->metadata().at("contextEvidence"), "Clipboard Captured; viewing unverified");

  auto onlyClipboard = pass(question(Relation::around), {first}, {}, {"clip::7"});
  EXPECT_EQ(onlyClipboard.attach(clip("clip::7"))->metadata().at("contextEvidence"),
            "Clipboard Captured; viewing unverified")
      << "not a project document: the first observation does not explain it";

  auto project = pass(question(Relation::around), {first}, {"/home/ana/a.txt"});
  EXPECT_EQ(project.attach(file("/home/ana/a.txt"))->metadata().at("contextEvidence"),
            ContextScoring::observedExplanation(first).text);
}

TEST(ContextEvidencePass, tenMatchingKeywordsShowTheFirstThree) {
  const std::vector<std::string> keywords = {"Alpha", "beta", "gamma", "delta", "epsilon",
                                             "zeta",  "eta",  "theta", "iota",  "kappa"};
  auto evidence = pass(question(Relation::during, keywords));
  const auto kept = evidence.attach(file(
      "/home/ana/greek.txt", kStart + 1min,
      {{"localSearchText", "ALPHA beta gamma delta epsilon zeta eta theta iota kappa"}}));
  ASSERT_TRUE(kept);
  const auto& explanations = evidence.explanations().at("/home/ana/greek.txt");
  ASSERT_EQ(explanations.size(), 2u);
  EXPECT_EQ(explanations[1], (EvidenceExplanation{.kind = EvidenceExplanation::Kind::contentMatch,
                                                  .text = "OCR matched Alpha beta gamma",
                                                  .source = EvidenceSource::fileSystem,
                                                  .strength = EvidenceStrength::fileSystemEvent,
                                                  .verified = true}));
}

TEST(ContextEvidencePass, theSixteenthVisualCandidateGetsNoSemanticFallback) {
  int asked = 0;
  auto evidence = pass(question(Relation::during, {"budget"}), {}, {}, {},
                       [&](std::string_view, std::string_view) {
                         ++asked;
                         return 0.9;
                       });
  const auto seen = [](int i) {
    return SearchCandidate({.id = "frame::" + std::to_string(i),
                            .type = SearchCandidateType::webPage,
                            .title = "Screen",
                            .lastOpenedAt = kStart + 1min,
                            .metadata = {{"visualEvidence", "true"},
                                         {"localSearchText", "quarterly figures"}}});
  };
  EXPECT_TRUE(evidence.attach(page("plain", kStart + 1min)) == std::nullopt)
      << "misses the keyword; not visual, so the budget stays";
  EXPECT_EQ(evidence.visualBudget(), 15);
  for (int i = 1; i <= 15; ++i) EXPECT_TRUE(evidence.attach(seen(i))) << i;
  EXPECT_EQ(evidence.visualBudget(), 0);
  const int before = asked;
  EXPECT_FALSE(evidence.attach(seen(16)));
  EXPECT_EQ(asked, before) << "the matcher was not asked for the sixteenth";
}

TEST(ContextEvidencePass, aCandidateOfAnotherKindIsDropped) {
  ContextualMivora plan = question(Relation::during);
  plan.intent = SearchIntent({.resourceType = ResourceType::clipboard()});
  auto evidence = pass(plan);
  EXPECT_FALSE(evidence.attach(file("/home/ana/a.txt", kStart + 1min)));
  EXPECT_TRUE(evidence.explanations().empty());
}

}  // namespace
}  // namespace mivora
