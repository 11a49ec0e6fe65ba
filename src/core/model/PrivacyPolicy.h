#pragma once

#include "core/model/IndexPolicy.h"
#include "core/model/SearchCandidate.h"

namespace mivora {

class UserSettings;

// Which results may be handed to local analysis.
namespace PrivacyPolicy {

struct Rules {
  bool allowClipboardAnalysis = false;
  bool allowWindowAnalysis = false;
  IndexPolicy indexPolicy;

  // Clipboard and window analysis are allowed unless their "never send" switches are on.
  static Rules fromSettings(const UserSettings& settings);

  friend bool operator==(const Rules&, const Rules&) = default;
};

// Clipboard and window results follow their switches; a file is refused when any form of its
// path is excluded or its name marks its contents as sensitive; everything else is eligible.
bool isEligibleForLocalAnalysis(const SearchCandidate& candidate, const Rules& rules);

}  // namespace PrivacyPolicy
}  // namespace mivora
