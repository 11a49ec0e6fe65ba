#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/model/FuzzyMatcher.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/runtime/Date.h"

namespace mivora {

class Clock;
class ShortcutRunner;

// The rows that ask the computer to do something rather than find something: the answer of a
// calculation ("calc:result", always first), the system toggles whose title and keywords fit
// the query, and the user's shortcuts whose names fit it. It only describes the actions;
// carrying them out is the dispatcher's. Neither sorts nor caps: ranking does.
//
// The shortcut names come from the shortcut runner it is given and are kept for
// `kShortcutCacheLifetime` by the clock it is given; an empty listing is never kept, so while
// there are none every call asks again. Any thread; calls take turns, and a call waits for a
// listing another call started.
class SystemActionCandidateProvider {
 public:
  static constexpr double kRelevanceFloor = 0.5;
  static constexpr std::chrono::seconds kShortcutCacheLifetime{300};
  static constexpr std::size_t kMaxShortcuts = 200;

  SystemActionCandidateProvider(std::shared_ptr<ShortcutRunner> shortcuts,
                                std::shared_ptr<const Clock> clock);

  // Nothing for a blank query, not even toggles. The two permission prompts are never
  // offered.
  std::vector<SearchCandidate> fetchCandidates(const SearchIntent& intent);

 private:
  // The cached names while they are fresh and not empty, else a new listing.
  std::vector<std::string> shortcutNames();

  const std::shared_ptr<ShortcutRunner> shortcuts_;
  const std::shared_ptr<const Clock> clock_;
  const FuzzyMatcher matcher_{};
  std::mutex mutex_;
  std::vector<std::string> cachedShortcutNames_;  // guarded by mutex_
  std::optional<Date> lastShortcutsScan_;         // guarded by mutex_
};

}  // namespace mivora
