#include "core/model/MivoraQueryPlan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "NamedRows.h"
#include "core/model/CapabilityRegistry.h"

namespace mivora {
namespace {

using Plan = MivoraQueryPlan;
using Texts = std::vector<std::string>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- normalisation on construction ---

TEST(MivoraQueryPlan, termsLoseEmptyAndRepeatedTextsAndStandInForMissingSubjectTerms) {
  const Plan plan({.terms = {"invoice", "", "invoice", "Invoice"}});
  EXPECT_EQ(plan.terms, (Texts{"invoice", "Invoice"}));
  EXPECT_EQ(plan.subjectTerms, (Texts{"invoice", "Invoice"}));
}

TEST(MivoraQueryPlan, givenSubjectTermsAreNormalisedOnTheirOwn) {
  const Plan plan({.terms = {"invoice", "march"}, .subjectTerms = Texts{"invoice", "", "invoice"}});
  EXPECT_EQ(plan.terms, (Texts{"invoice", "march"}));
  EXPECT_EQ(plan.subjectTerms, Texts{"invoice"});

  const Plan withoutSubject({.terms = {"invoice"}, .subjectTerms = Texts{}});
  EXPECT_TRUE(withoutSubject.subjectTerms.empty());
}

TEST(MivoraQueryPlan, anchorTermsLoseEmptyAndRepeatedTexts) {
  const Plan plan({.anchorTerms = {"standup", "", "standup", "Standup"}});
  EXPECT_EQ(plan.anchorTerms, (Texts{"standup", "Standup"}));
}

TEST(MivoraQueryPlan, capabilityIdsLoseRepeatsButKeepAnEmptyId) {
  const Plan plan({.capabilityIDs = {"file_search", "", "file_search", "app_launcher", ""}});
  EXPECT_EQ(plan.capabilityIDs, (Texts{"file_search", "", "app_launcher"}));
}

TEST(MivoraQueryPlan, textOfSpacesIsNotEmpty) {
  const Plan plan({.terms = {" ", "  ", " "}});
  EXPECT_EQ(plan.terms, (Texts{" ", "  "}));
}

TEST(MivoraQueryPlan, canonicallyEquivalentTextsAreDuplicatesAndTheFirstIsKept) {
  const std::string precomposed = "caf\u00e9";
  const std::string decomposed = "cafe\u0301";
  EXPECT_EQ(Plan({.terms = {precomposed, decomposed}}).terms, Texts{precomposed});
  EXPECT_EQ(Plan({.terms = {decomposed, precomposed}}).terms, Texts{decomposed});
  EXPECT_EQ(Plan({.capabilityIDs = {decomposed, precomposed}}).capabilityIDs, Texts{decomposed});
  EXPECT_EQ(Plan({.anchorTerms = {precomposed, decomposed}}).anchorTerms, Texts{precomposed});
}

struct ConfidenceRow {
  const char* name;
  double given;
  double stored;
};

class PlanConfidence : public testing::TestWithParam<ConfidenceRow> {};

TEST_P(PlanConfidence, isClampedToUnitRangeWithNotANumberAsZero) {
  EXPECT_EQ(Plan({.confidence = GetParam().given}).confidence, GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(MivoraQueryPlan, PlanConfidence,
                         testing::Values(ConfidenceRow{"AboveOne", 1.7, 1.0},
                                         ConfidenceRow{"Negative", -0.2, 0.0},
                                         ConfidenceRow{"NotANumber", kNaN, 0.0},
                                         ConfidenceRow{"Infinity", std::numeric_limits<double>::infinity(), 1.0},
                                         ConfidenceRow{"InsideRangeUnchanged", 0.3, 0.3}),
                         rowName);

// --- validated ---

TEST(MivoraQueryPlan, validatedKeepsOnlyRegisteredCapabilitiesInPlanOrder) {
  const CapabilityRegistry registry;
  ASSERT_EQ(registry.allCapabilities().size(), 11u);
  const Plan plan({.capabilityIDs = {"file_search", "nope", "File_Search", "", "app_launcher"}});
  EXPECT_EQ(plan.validated(registry).capabilityIDs, (Texts{"file_search", "app_launcher"}));
}

TEST(MivoraQueryPlan, validatedRequiresLocalEvidenceAndSearchesTheSubjectTerms) {
  const Plan plan({.terms = {"invoice", "march"},
                   .subjectTerms = Texts{"invoice"},
                   .requiresLocalEvidence = false});
  const Plan valid = plan.validated(CapabilityRegistry());
  EXPECT_TRUE(valid.requiresLocalEvidence);
  EXPECT_EQ(valid.terms, Texts{"invoice"});
  EXPECT_EQ(valid.subjectTerms, Texts{"invoice"});
}

TEST(MivoraQueryPlan, validatedClampsAConfidenceAssignedAfterConstruction) {
  const CapabilityRegistry registry;
  Plan plan({.confidence = 1.7});
  EXPECT_EQ(plan.validated(registry).confidence, 1.0);
  plan.confidence = 4.0;
  EXPECT_EQ(plan.validated(registry).confidence, 1.0);
  plan.confidence = kNaN;
  EXPECT_EQ(plan.validated(registry).confidence, 0.0);
}

// --- searchIntent ---

TEST(MivoraQueryPlan, intentDerivesTheObjectTypeFromTheResourceConstraint) {
  const Plan screenshots({.constraints = {.resourceType = ResourceType::file(FileCategory::screenshot)}});
  const SearchIntent intent = screenshots.searchIntent("screenshot");
  EXPECT_EQ(intent.objectType, SearchObjectType::screenshot);
  EXPECT_EQ(intent.resourceType, ResourceType::file(FileCategory::screenshot));

  const SearchIntent unconstrained = Plan({}).searchIntent("anything");
  EXPECT_EQ(unconstrained.objectType, std::nullopt);
  EXPECT_EQ(unconstrained.resourceType, std::nullopt);
}

struct OperationRow {
  const char* name;
  Plan::Operation operation;
  SearchAction action;
};

class PlanOperation : public testing::TestWithParam<OperationRow> {};

TEST_P(PlanOperation, becomesTheIntentsAction) {
  EXPECT_EQ(Plan({.operation = GetParam().operation}).searchIntent("q").action, GetParam().action);
}

INSTANTIATE_TEST_SUITE_P(
    MivoraQueryPlan, PlanOperation,
    testing::Values(
        OperationRow{"RetrieveOpens", Plan::Operation::retrieve, SearchAction::open},
        OperationRow{"OpenOpens", Plan::Operation::open, SearchAction::open},
        OperationRow{"SwitchFocus", Plan::Operation::switchFocus, SearchAction::switchFocus},
        OperationRow{"CopyCopiesToClipboard", Plan::Operation::copy, SearchAction::copyToClipboard},
        OperationRow{"RevealShowsInFinder", Plan::Operation::reveal, SearchAction::showInFinder},
        OperationRow{"DestructiveActionPurgesDownloads", Plan::Operation::destructiveAction,
                     SearchAction::purgeDownloads}),
    rowName);

TEST(MivoraQueryPlan, intentCarriesTheConstraintsAndSubjectTermsWithFullConfidence) {
  const Date now = std::chrono::system_clock::now();
  const DateInterval lastWeek{now - std::chrono::hours(24 * 7), now};
  const Plan plan({.terms = {"invoice", "march"},
                   .subjectTerms = Texts{"invoice"},
                   .constraints = {.application = "Mail",
                                   .timeRange = lastWeek,
                                   .folder = "Downloads",
                                   .openWithApplication = "Preview"},
                   .confidence = 0.3,
                   .ordering = Plan::Ordering::newest});

  const SearchIntent intent = plan.searchIntent("invoice from mail last week");

  EXPECT_EQ(intent.confidence, 1.0);
  EXPECT_EQ(intent.keywords, Texts{"invoice"});
  EXPECT_EQ(intent.sourceApplication, "Mail");
  EXPECT_EQ(intent.openWithAppHint, "Preview");
  EXPECT_EQ(intent.folderHint, "Downloads");
  EXPECT_EQ(intent.timeRange, lastWeek);
  EXPECT_EQ(intent.rawQuery, "invoice from mail last week");
  EXPECT_FALSE(intent.newestFirst);
  EXPECT_EQ(intent.semanticText, std::nullopt);
  EXPECT_EQ(intent.explicitFileType, std::nullopt);
}

// --- equality ---

TEST(MivoraQueryPlan, notANumberConfidenceGivenIsStoredAsZeroSoPlansCompareEqual) {
  const Plan::Arguments arguments{.capabilityIDs = {"file_search"}, .terms = {"invoice"}, .confidence = kNaN};
  EXPECT_EQ(Plan(arguments), Plan(arguments));
}

TEST(MivoraQueryPlan, notANumberConfidenceAssignedLaterEqualsNothingNotEvenACopy) {
  Plan plan({.terms = {"invoice"}, .confidence = 0.5});
  plan.confidence = kNaN;
  const Plan copy = plan;
  EXPECT_FALSE(plan == copy);
}

TEST(MivoraQueryPlan, constraintsTakePartInEquality) {
  const Plan plain({.terms = {"invoice"}});
  const Plan inMail({.terms = {"invoice"}, .constraints = {.application = "Mail"}});
  EXPECT_NE(plain, inMail);
}

// --- nested enumeration text values ---

template <typename E>
std::optional<int> parsedAsNumber(std::string_view text) {
  const std::optional<E> value = enumFromString<E>(text);
  return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

struct EnumTextRow {
  const char* name;
  std::optional<int> (*parse)(std::string_view);
  std::string_view text;
  std::optional<int> expected;
};

class PlanEnumText : public testing::TestWithParam<EnumTextRow> {};

TEST_P(PlanEnumText, parsesOnlyTheExactCaseName) {
  EXPECT_EQ(GetParam().parse(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    MivoraQueryPlan, PlanEnumText,
    testing::Values(
        EnumTextRow{"OperationSwitchFocus", parsedAsNumber<Plan::Operation>, "switchFocus",
                    static_cast<int>(Plan::Operation::switchFocus)},
        EnumTextRow{"OperationCapitalised", parsedAsNumber<Plan::Operation>, "SwitchFocus",
                    std::nullopt},
        EnumTextRow{"OrderingMostFrequent", parsedAsNumber<Plan::Ordering>, "mostFrequent",
                    static_cast<int>(Plan::Ordering::mostFrequent)},
        EnumTextRow{"OrderingLowerCased", parsedAsNumber<Plan::Ordering>, "mostfrequent",
                    std::nullopt},
        EnumTextRow{"CardinalityAll", parsedAsNumber<Plan::Cardinality>, "all",
                    static_cast<int>(Plan::Cardinality::all)},
        EnumTextRow{"CardinalityUpperCased", parsedAsNumber<Plan::Cardinality>, "ALL",
                    std::nullopt},
        EnumTextRow{"ActivityWorkedOn", parsedAsNumber<Plan::Activity>, "workedOn",
                    static_cast<int>(Plan::Activity::workedOn)},
        EnumTextRow{"TemporalRelationAround", parsedAsNumber<Plan::TemporalRelation>, "around",
                    static_cast<int>(Plan::TemporalRelation::around)},
        EnumTextRow{"EvidenceRequirementContentMatch", parsedAsNumber<Plan::EvidenceRequirement>,
                    "contentMatch", static_cast<int>(Plan::EvidenceRequirement::contentMatch)},
        EnumTextRow{"EvidenceRequirementSnakeCase", parsedAsNumber<Plan::EvidenceRequirement>,
                    "content_match", std::nullopt}),
    rowName);

}  // namespace
}  // namespace mivora
