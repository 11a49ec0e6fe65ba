#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture/EvidenceTestSupport.h"
#include "core/capture/EvidenceQuery.h"
#include "core/model/EvidenceExplanation.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

using capturetest::kNow;
using namespace std::chrono_literals;

TEST(MivoraEvidenceEvent, endIsNeverBeforeStart) {
  const auto withEnd = [](Date end) {
    return MivoraEvidenceEvent::normalized({.id = "a", .start = kNow, .end = end}).end;
  };
  EXPECT_EQ(MivoraEvidenceEvent::normalized({.id = "a", .start = kNow}).end, kNow);
  EXPECT_EQ(withEnd(kNow - 1h), kNow);
  EXPECT_EQ(withEnd(kNow + 1h), kNow + 1h);
}

TEST(MivoraEvidenceEvent, confidenceIsClampedToZeroToOne) {
  const struct {
    double given;
    double kept;
  } cases[] = {{1.7, 1}, {-0.2, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {0.4, 0.4}};
  for (const auto& c : cases) {
    EXPECT_EQ(MivoraEvidenceEvent::normalized({.id = "a", .confidence = c.given}).confidence,
              c.kept)
        << c.given;
  }
}

TEST(MivoraEvidenceEvent, termsAreCutToTheirLimitsInCharacters) {
  std::vector<std::string> terms(1000, "t");
  terms[0] = std::string(200, 'x');
  // One user-perceived character of several code points: a family with skin tones.
  const std::string family = "\U0001F468\U0001F3FD\u200D\U0001F469\U0001F3FD\u200D\U0001F467";
  std::string emojis;
  for (int i = 0; i < 100; ++i) emojis += family;
  terms[1] = emojis;
  terms[2] = "";

  const auto kept = MivoraEvidenceEvent::normalized({.id = "a", .terms = terms}).terms;
  ASSERT_EQ(kept.size(), MivoraEvidenceEvent::kMaximumTerms);
  EXPECT_EQ(kept[0], std::string(96, 'x'));
  EXPECT_EQ(text::graphemeCount(kept[1]), 96u);
  EXPECT_EQ(kept[1].substr(0, family.size()), family);
  EXPECT_EQ(kept[2], "") << "empty terms are kept";
}

TEST(MivoraEvidenceEvent, termOrderMattersForEquality) {
  const auto a = MivoraEvidenceEvent::normalized({.id = "a", .terms = {"x", "y"}});
  const auto b = MivoraEvidenceEvent::normalized({.id = "a", .terms = {"y", "x"}});
  EXPECT_NE(a, b);
  EXPECT_EQ(a, a);
}

TEST(EvidenceQuery, limitIsClampedToOneToTwentyThousand) {
  const struct {
    int given;
    int kept;
  } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {500, 500}, {50'000, 20'000}};
  for (const auto& c : cases)
    EXPECT_EQ(EvidenceQuery::normalized({.limit = c.given}).limit, c.kept) << c.given;
}

TEST(EvidenceStrength, comesOnlyFromItsExactWeights) {
  EXPECT_EQ(evidenceStrengthFromWeight(75), EvidenceStrength::visualObservation);
  EXPECT_EQ(evidenceStrengthFromWeight(40), std::nullopt);
  EXPECT_EQ(evidenceStrengthFromWeight(0), std::nullopt);
  EXPECT_GE(weight(EvidenceStrength::visualObservation), weight(EvidenceStrength::foregroundDocument));
  EXPECT_LT(weight(EvidenceStrength::previewed), weight(EvidenceStrength::explicitMivoraOpen));
}

TEST(EvidenceVocabulary, textValuesAreExactCaseNames) {
  EXPECT_EQ(enumFromString<EvidenceSource>("browserHistory"), EvidenceSource::browserHistory);
  EXPECT_EQ(enumFromString<EvidenceSource>("BrowserHistory"), std::nullopt);
  EXPECT_EQ(allCases<EvidenceSource>().size(), 11u);
  EXPECT_EQ(enumFromString<MivoraActivity::Kind>("workedOn"), MivoraActivity::Kind::workedOn);
  EXPECT_EQ(enumFromString<EvidencePrivacyClass>("localContextOnly"),
            EvidencePrivacyClass::localContextOnly);
  EXPECT_EQ(enumFromString<EvidenceExplanation::Kind>("observation"), std::nullopt);
}

}  // namespace
}  // namespace mivora
