#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"

namespace mivora {

// Rescues application and window searches that ranking emptied: from what the unranked
// candidates themselves show, it names the application the query mentions, turns a window
// search for an application without windows into an application search, and drops keywords
// that occur nowhere among the candidates. The caller ranks the same candidates again under
// the returned intent. Stateless; any thread.
struct DynamicIntentGrounder {
  DynamicIntentGrounder() = delete;

  // A changed copy of the intent, or nothing when no change can be justified (and the empty
  // result stands). Only intents for applications or windows are ever grounded.
  static std::optional<SearchIntent> fallback(std::string_view query, const SearchIntent& intent,
                                              std::span<const SearchCandidate> candidates);
};

}  // namespace mivora
