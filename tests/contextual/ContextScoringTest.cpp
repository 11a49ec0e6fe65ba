#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/contextual/ContextDateText.h"
#include "core/contextual/ContextScoring.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

const Date kStart = dateFromSecondsSince1970(1'772'450'100);
const DateInterval kRange{kStart, kStart + 2h};

TEST(ContextRankingSignalsScore, weighsAndClamps) {
  EXPECT_DOUBLE_EQ((ContextRankingSignals{1, 1, 1, 1, 1}.score()), 1.0);
  EXPECT_DOUBLE_EQ((ContextRankingSignals{1, 0, 0, 0, 0}.score()), 0.35);
  EXPECT_DOUBLE_EQ((ContextRankingSignals{0, 3, 0, 0, 0}.score()), 0.75);
  EXPECT_DOUBLE_EQ((ContextRankingSignals{0, 0, 1, 0, 1}.score()), 0.30);
  EXPECT_DOUBLE_EQ((ContextRankingSignals{0, 9, 9, 0, 0}.score()), 1.0);
  EXPECT_DOUBLE_EQ((ContextRankingSignals{-1, 0, 0, 0, 0}.score()), 0.0);
  EXPECT_DOUBLE_EQ((ContextRankingSignals{std::nan(""), 0, 0, 0, 0}.score()), 0.0);
}

SearchCandidate candidate(CandidateMetadata metadata, std::optional<Date> opened = std::nullopt,
                          std::string title = "Quarterly plan") {
  return SearchCandidate({.id = "c",
                          .type = SearchCandidateType::file,
                          .title = std::move(title),
                          .path = Url::fromFilePath("/home/ana/budget-2026.ods"),
                          .lastOpenedAt = opened,
                          .metadata = std::move(metadata),
                          .sourceUrl = "https://example.org/finance"});
}

SearchIntent intent(std::vector<std::string> keywords) {
  return SearchIntent({.keywords = std::move(keywords)});
}

TEST(ContextScoringRankingSignals, lexicalOverTitleFileNameAndUrl) {
  const auto lexical = [](std::vector<std::string> keywords) {
    return ContextScoring::rankingSignals(candidate({}), intent(std::move(keywords)), kRange,
                                          EvidenceStrength::inferredTimestamp)
        .lexical;
  };
  EXPECT_DOUBLE_EQ(lexical({}), 0.8) << "no keywords";
  EXPECT_DOUBLE_EQ(lexical({"", ""}), 0.8) << "empty keywords are dropped";
  EXPECT_DOUBLE_EQ(lexical({"QUARTERLY", "budget", "finance", "absent"}), 0.75);
}

TEST(ContextScoringRankingSignals, evidenceIsTheStrengthsWeight) {
  const auto evidence = [](EvidenceStrength strength) {
    return ContextScoring::rankingSignals(candidate({}), intent({}), kRange, strength).evidence;
  };
  EXPECT_DOUBLE_EQ(evidence(EvidenceStrength::inferredTimestamp), 0.10);
  EXPECT_DOUBLE_EQ(evidence(EvidenceStrength::foregroundDocument), 0.70);
  EXPECT_DOUBLE_EQ(evidence(EvidenceStrength::explicitMivoraOpen), 1.00);
}

struct NumberRow {
  const char* name;
  std::string text;
  double expected;
};

class ContextScoringMetadataNumbers : public testing::TestWithParam<NumberRow> {};

TEST_P(ContextScoringMetadataNumbers, readOnlyWholeDecimalNumbers) {
  const NumberRow& row = GetParam();
  const auto signals = ContextScoring::rankingSignals(
      candidate({{"contentMatchScore", row.text}, {"usageAffinity", row.text}}), intent({}),
      kRange, EvidenceStrength::inferredTimestamp);
  EXPECT_DOUBLE_EQ(signals.semanticOrOCR, row.expected) << "not clamped";
  EXPECT_DOUBLE_EQ(signals.usageAffinity, std::clamp(row.expected, 0.0, 1.0)) << "clamped";
}

INSTANTIATE_TEST_SUITE_P(ContextScoring, ContextScoringMetadataNumbers,
                         testing::Values(NumberRow{"Three", "3", 3}, NumberRow{"Half", "0.5", 0.5},
                                         NumberRow{"Exponent", "5e-1", 0.5},
                                         NumberRow{"LeadingSpace", " 0.5", 0},
                                         NumberRow{"TrailingText", "0.5x", 0},
                                         NumberRow{"NotANumber", "nan", 0},
                                         NumberRow{"Infinity", "inf", 0},
                                         NumberRow{"Empty", "", 0}),
                         rowName);

TEST(ContextScoringRankingSignals, contentShareFromCapturedText) {
  const auto signals = ContextScoring::rankingSignals(
      candidate({{"localSearchText", "Totals for the BUDGET"}}), intent({"budget", "forecast"}),
      kRange, EvidenceStrength::inferredTimestamp);
  EXPECT_DOUBLE_EQ(signals.semanticOrOCR, 0.5);
}

TEST(ContextScoringRankingSignals, timeProximityPeaksAtTheMiddle) {
  const auto proximity = [](std::optional<Date> opened, DateInterval range) {
    return ContextScoring::rankingSignals(candidate({}, opened), intent({}), range,
                                          EvidenceStrength::inferredTimestamp)
        .timeProximity;
  };
  EXPECT_DOUBLE_EQ(proximity(kStart + 1h, kRange), 1.0);
  EXPECT_DOUBLE_EQ(proximity(kStart + 30min, kRange), 0.5);
  EXPECT_DOUBLE_EQ(proximity(kStart, kRange), 0.0);
  EXPECT_DOUBLE_EQ(proximity(kStart + 2h, kRange), 0.0);
  EXPECT_DOUBLE_EQ(proximity(kStart - 5h, kRange), 0.0) << "never below 0";
  EXPECT_DOUBLE_EQ(proximity(std::nullopt, kRange), 0.0) << "undated";
  EXPECT_DOUBLE_EQ(proximity(kStart + 500ms, DateInterval{kStart, kStart}), 0.5)
      << "an empty interval counts one second";
}

TEST(ContextScoringRankingSignals, visualTextMayGainFromMeaningAtThreshold) {
  CandidateMetadata seen = {{"visualEvidence", "true"},
                            {"localSearchText", "Quarterly FIGURES  for finance"}};
  std::string target;
  double similarity = 0.45;
  const SemanticSimilarity model = [&](std::string_view, std::string_view t) {
    target = t;
    return similarity;
  };
  const auto share = [&](CandidateMetadata metadata, std::vector<std::string> keywords) {
    return ContextScoring::rankingSignals(candidate(std::move(metadata)), intent(std::move(keywords)),
                                          kRange, EvidenceStrength::inferredTimestamp, model)
        .semanticOrOCR;
  };
  EXPECT_DOUBLE_EQ(share(seen, {"budget"}), 0.45);
  EXPECT_EQ(target, "quarterly figures for finance");
  similarity = 0.44;
  EXPECT_DOUBLE_EQ(share(seen, {"budget"}), 0.0);
  similarity = 0.9;
  target.clear();
  EXPECT_DOUBLE_EQ(share(seen, {"finance"}), 1.0) << "all terms found: no fallback";
  EXPECT_TRUE(target.empty());
  seen.erase("visualEvidence");
  EXPECT_DOUBLE_EQ(share(seen, {"budget"}), 0.0) << "not seen on screen";
}

TEST(ContextScoringContextualDate, openedElseModifiedElseCreated) {
  const Date a = kStart, b = kStart + 1h, c = kStart + 2h;
  const auto dateOf = [](std::optional<Date> created, std::optional<Date> modified,
                         std::optional<Date> opened) {
    return ContextScoring::contextualDate(SearchCandidate({.id = "x",
                                                           .title = "x",
                                                           .createdAt = created,
                                                           .modifiedAt = modified,
                                                           .lastOpenedAt = opened}));
  };
  EXPECT_EQ(dateOf(a, b, c), c);
  EXPECT_EQ(dateOf(a, b, std::nullopt), b);
  EXPECT_EQ(dateOf(a, std::nullopt, std::nullopt), a);
  EXPECT_EQ(dateOf(std::nullopt, std::nullopt, std::nullopt), std::nullopt);
}

struct ObservedRow {
  const char* name;
  std::optional<MivoraActivity::Kind> kind;
  std::string label;
  EvidenceSource source;
  EvidenceStrength strength;
};

class ContextScoringObservedExplanation : public testing::TestWithParam<ObservedRow> {};

TEST_P(ContextScoringObservedExplanation, saysWhatHappenedAndWhen) {
  const ObservedRow& row = GetParam();
  MivoraActivity activity;
  activity.date = kStart + 5min;
  activity.app = "Text Editor";
  activity.kind = row.kind;
  const EvidenceExplanation explanation = ContextScoring::observedExplanation(activity);
  EXPECT_EQ(explanation, (EvidenceExplanation{
                             .kind = EvidenceExplanation::Kind::observed,
                             .text = row.label + " at " + ContextDateText::shortTime(activity.date),
                             .source = row.source,
                             .strength = row.strength,
                             .timestamp = activity.date,
                             .verified = true}));
}

using Kind = MivoraActivity::Kind;
INSTANTIATE_TEST_SUITE_P(
    ContextScoring, ContextScoringObservedExplanation,
    testing::Values(
        ObservedRow{"Viewed", Kind::viewed, "Viewed in Preview", EvidenceSource::preview,
                    EvidenceStrength::previewed},
        ObservedRow{"Opened", Kind::opened, "Opened in Orvanta", EvidenceSource::mivoraAction,
                    EvidenceStrength::explicitMivoraOpen},
        ObservedRow{"Edited", Kind::edited, "Edited", EvidenceSource::fileSystem,
                    EvidenceStrength::fileSystemEvent},
        ObservedRow{"Created", Kind::created, "Created", EvidenceSource::fileSystem,
                    EvidenceStrength::fileSystemEvent},
        ObservedRow{"Copied", Kind::copied, "Copied", EvidenceSource::clipboard,
                    EvidenceStrength::clipboardCapture},
        ObservedRow{"Visited", Kind::visited, "Visited", EvidenceSource::browserHistory,
                    EvidenceStrength::browserVisit},
        ObservedRow{"Downloaded", Kind::downloaded, "Downloaded", EvidenceSource::fileSystem,
                    EvidenceStrength::fileSystemEvent},
        ObservedRow{"Observed", Kind::observed, "Foreground in Text Editor",
                    EvidenceSource::activity, EvidenceStrength::foregroundDocument},
        ObservedRow{"WorkedOn", Kind::workedOn, "Foreground in Text Editor",
                    EvidenceSource::activity, EvidenceStrength::foregroundDocument},
        ObservedRow{"NoKind", std::nullopt, "Foreground in Text Editor", EvidenceSource::activity,
                    EvidenceStrength::foregroundDocument}),
    rowName);

TEST(ContextScoringByContextScore, higherFirstAndUnscoredCountsZero) {
  const auto scored = [](std::optional<std::string> score) {
    CandidateMetadata metadata;
    if (score) metadata["contextScore"] = *score;
    return SearchCandidate({.id = "s", .title = "s", .metadata = metadata});
  };
  EXPECT_TRUE(ContextScoring::byContextScore(scored("0.5"), scored(std::nullopt)));
  EXPECT_FALSE(ContextScoring::byContextScore(scored(std::nullopt), scored("0.5")));
  EXPECT_FALSE(ContextScoring::byContextScore(scored(std::nullopt), scored(std::nullopt)));
  EXPECT_FALSE(ContextScoring::byContextScore(scored("junk"), scored("0")));
  EXPECT_TRUE(ContextScoring::byContextScore(scored("0.6"), scored("0.59")));
}

}  // namespace
}  // namespace mivora
