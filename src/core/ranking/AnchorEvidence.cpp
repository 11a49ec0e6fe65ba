#include "core/ranking/AnchorEvidence.h"

namespace mivora::AnchorEvidence {
namespace {

bool isNear(const std::optional<Date>& date, Date anchor) {
  // Compared against the window's ends: subtracting far-apart dates could overflow.
  return date && anchor - proximity <= *date && *date <= anchor + proximity;
}

}  // namespace

std::optional<std::string_view> evidence(const SearchCandidate& candidate, Date anchor) {
  switch (candidate.type()) {
    case SearchCandidateType::file:
      if (isNear(candidate.modifiedAt(), anchor)) return modifiedNearSelection;
      return std::nullopt;
    case SearchCandidateType::clipboard:
      if (isNear(candidate.createdAt(), anchor)) return copiedNearSelection;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace mivora::AnchorEvidence
