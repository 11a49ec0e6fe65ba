#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/SearchCandidate.h"
#include "core/understanding/MivoraPlan.h"

namespace mivora {

// What the evaluation mode reads and writes of the launcher: the query it types and the state
// it records. Main thread only.
class EvaluatedLauncher {
 public:
  using Stage = std::pair<std::string, std::int64_t>;  // name, milliseconds since the start

  virtual ~EvaluatedLauncher() = default;

  // Types the whole text at once, with the change handling of typing.
  virtual void setQuery(std::string text) = 0;
  virtual const std::vector<SearchCandidate>& candidates() const = 0;
  // Whether the rows shown were written for the query last set (by its search's paint or a
  // later step of it), rather than left on screen from an earlier query.
  virtual bool showsOwnRows() const = 0;
  // Whether the launcher's start-up work and the search for the query last set have ended,
  // with every late step of that search (a rerank, a refinement, an empty query's
  // suggestions): nothing will change the rows or the status line any more until the next
  // query is set.
  virtual bool isSettled() const = 0;
  // `listener` hears, right after each, of every write of the rows shown, of the status line,
  // and of the launcher settling; it replaces the one before. It may be called while the
  // query is being set.
  virtual void onChange(std::function<void()> listener) = 0;
  virtual std::string statusMessage() const = 0;
  virtual std::optional<std::string> detectedIntentDescription() const = 0;
  virtual bool isSearching() const = 0;
  virtual std::optional<MivoraPlan> currentPlan() const = 0;
  // The stage timings of the last search, in the order the stages completed.
  virtual std::vector<Stage> debugStages() const = 0;
};

}  // namespace mivora
