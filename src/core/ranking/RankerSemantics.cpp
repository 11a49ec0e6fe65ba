#include "core/ranking/RankerSemantics.h"

#include "core/model/UserSettings.h"
#include "core/ranking/AppleSemanticMatcher.h"

namespace mivora {

RankerSemantics RankerSemantics::shared() {
  // The settings and the matcher are looked up at each question, so a replaced shared
  // instance (or a changed setting) takes effect at the next search.
  return {
      .isEnabled = [] { return UserSettings::shared()->appleIntelligenceEnabled(); },
      .isAvailable = [] { return AppleSemanticMatcher::isAvailable(); },
      .similarity =
          [](std::string_view query, std::string_view target) {
            return AppleSemanticMatcher::shared()->similarity(query, target);
          },
  };
}

}  // namespace mivora
