#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "NamedRows.h"
#include "core/contextual/ContextDiagnostic.h"
#include "core/contextual/EvidenceExplanation.h"

namespace mivora {
namespace {

const EvidenceExplanation kVisited{.kind = EvidenceExplanation::Kind::observed,
                                   .text = "Visited at 3:05 PM",
                                   .source = EvidenceSource::browserHistory,
                                   .strength = EvidenceStrength::browserVisit,
                                   .timestamp = dateFromSecondsSince1970(1'772'450'100.5),
                                   .verified = true};

TEST(EvidenceExplanationJson, writesCaseNamesAndTheWeight) {
  const nlohmann::json json = kVisited;
  EXPECT_EQ(json, nlohmann::json::parse(R"({"kind": "observed", "text": "Visited at 3:05 PM",
      "source": "browserHistory", "strength": 50, "timestamp": 1772450100.5,
      "verified": true})"));
  EXPECT_EQ(json.get<EvidenceExplanation>(), kVisited);
}

TEST(EvidenceExplanationJson, withoutATimestampLeavesTheKeyOutAndReadsBackEqual) {
  EvidenceExplanation inferred = kVisited;
  inferred.kind = EvidenceExplanation::Kind::timestampInference;
  inferred.timestamp.reset();
  inferred.verified = false;
  const nlohmann::json json = inferred;
  EXPECT_FALSE(json.contains("timestamp"));
  EXPECT_EQ(json.get<EvidenceExplanation>(), inferred);
}

TEST(EvidenceExplanationJson, aNullTimestampIsNoneAndOtherKeysAreIgnored) {
  const auto read = nlohmann::json::parse(R"({"verified": false, "timestamp": null,
      "strength": 10, "source": "fileSystem", "text": "Modified", "kind": "contentMatch",
      "extra": [1, 2]})").get<EvidenceExplanation>();
  EXPECT_EQ(read, (EvidenceExplanation{.kind = EvidenceExplanation::Kind::contentMatch,
                                       .text = "Modified",
                                       .source = EvidenceSource::fileSystem,
                                       .strength = EvidenceStrength::inferredTimestamp,
                                       .verified = false}));
}

struct BadRow {
  const char* name;
  const char* field;
  nlohmann::json value;  // null: the key is removed
};

class EvidenceExplanationBadJson : public testing::TestWithParam<BadRow> {};

TEST_P(EvidenceExplanationBadJson, failsWithTheJsonReadersError) {
  const BadRow& row = GetParam();
  nlohmann::json json = kVisited;
  if (row.value.is_null()) {
    json.erase(row.field);
  } else {
    json[row.field] = row.value;
  }
  EXPECT_THROW(json.get<EvidenceExplanation>(), nlohmann::json::exception);
}

INSTANTIATE_TEST_SUITE_P(
    EvidenceExplanation, EvidenceExplanationBadJson,
    testing::Values(BadRow{"StrengthForty", "strength", 40},
                    BadRow{"StrengthAsText", "strength", "50"},
                    BadRow{"KindObservation", "kind", "observation"},
                    BadRow{"UnknownSource", "source", "BrowserHistory"},
                    BadRow{"VerifiedAsText", "verified", "true"},
                    BadRow{"MissingKind", "kind", nullptr}, BadRow{"MissingText", "text", nullptr},
                    BadRow{"MissingSource", "source", nullptr},
                    BadRow{"MissingStrength", "strength", nullptr},
                    BadRow{"MissingVerified", "verified", nullptr}),
    rowName);

TEST(ContextDiagnosticText, exactlyTheSixCaseNames) {
  EXPECT_EQ(toString(ContextDiagnostic::uncertainInterpretation), "uncertainInterpretation");
  EXPECT_EQ(enumFromString<ContextDiagnostic>("sourceDisabled"), ContextDiagnostic::sourceDisabled);
  EXPECT_EQ(enumFromString<ContextDiagnostic>("SourceDisabled"), std::nullopt);
  EXPECT_EQ(enumCount<ContextDiagnostic>(), 6u);
}

}  // namespace
}  // namespace mivora
