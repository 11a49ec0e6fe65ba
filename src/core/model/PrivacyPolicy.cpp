#include "core/model/PrivacyPolicy.h"

#include "core/model/UserSettings.h"

namespace mivora::PrivacyPolicy {

Rules Rules::fromSettings(const UserSettings& settings) {
  return Rules{.allowClipboardAnalysis = !settings.neverSendClipboardMetadata(),
               .allowWindowAnalysis = !settings.neverSendWindowTitles(),
               .indexPolicy = IndexPolicy::fromSettings(settings)};
}

bool isEligibleForLocalAnalysis(const SearchCandidate& candidate, const Rules& rules) {
  switch (candidate.type()) {
    case SearchCandidateType::clipboard:
      return rules.allowClipboardAnalysis;
    case SearchCandidateType::window:
      return rules.allowWindowAnalysis;
    case SearchCandidateType::file:
      break;
    default:
      return true;
  }
  if (!candidate.path()) return true;
  if (rules.indexPolicy.excludesAnyFormOf(candidate.path()->filePath())) return false;
  return !rules.indexPolicy.hidesContent(candidate.path()->lastPathComponent());
}

}  // namespace mivora::PrivacyPolicy
