#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "NamedRows.h"
#include "core/ranking/AnchorEvidence.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

const Date kAnchor = dateFromSecondsSince1970(1'700'000'000);

struct EvidenceRow {
  const char* name;
  SearchCandidateType type;
  std::optional<Date> createdAt;
  std::optional<Date> modifiedAt;
  std::optional<std::string_view> expected;
};

class AnchorEvidenceTag : public testing::TestWithParam<EvidenceRow> {};

TEST_P(AnchorEvidenceTag, tiesFilesAndClipboardItemsNearTheAnchor) {
  const EvidenceRow& row = GetParam();
  const SearchCandidate candidate({.id = "c",
                                   .type = row.type,
                                   .title = "c",
                                   .createdAt = row.createdAt,
                                   .modifiedAt = row.modifiedAt});
  EXPECT_EQ(AnchorEvidence::evidence(candidate, kAnchor), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    AnchorEvidence, AnchorEvidenceTag,
    testing::Values(
        EvidenceRow{"FileModifiedExactlyHalfAnHourBefore",
                    SearchCandidateType::file,
                    {},
                    kAnchor - 1800s,
                    "modified-near-selection"},
        EvidenceRow{"FileModifiedJustAfter",
                    SearchCandidateType::file,
                    {},
                    kAnchor + 10s,
                    "modified-near-selection"},
        EvidenceRow{"FileModifiedOneSecondTooLate",
                    SearchCandidateType::file,
                    {},
                    kAnchor + 1801s,
                    std::nullopt},
        EvidenceRow{"FileCreatedNearButModifiedFar", SearchCandidateType::file, kAnchor,
                    kAnchor - 5h, std::nullopt},
        EvidenceRow{"FileWithoutDate", SearchCandidateType::file, {}, {}, std::nullopt},
        EvidenceRow{"ClipboardCopiedNear",
                    SearchCandidateType::clipboard,
                    kAnchor - 20min,
                    {},
                    "copied-near-selection"},
        EvidenceRow{"ClipboardCopiedFar", SearchCandidateType::clipboard, kAnchor + 2h, kAnchor,
                    std::nullopt},
        EvidenceRow{"WindowNeverTagged", SearchCandidateType::window, kAnchor, kAnchor,
                    std::nullopt},
        EvidenceRow{"ApplicationNeverTagged", SearchCandidateType::application, kAnchor, kAnchor,
                    std::nullopt},
        EvidenceRow{"DistantPastIsFar", SearchCandidateType::file, {}, kDistantPast, std::nullopt}),
    rowName);

}  // namespace
}  // namespace mivora
