#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

namespace mivora::BrowserHistory {

// The caller's "no longer wanted" test: cheap and safe from any thread, as the database calls
// it between its steps. An empty function never cancels.
using CancelTest = std::function<bool()>;

// How long history reads may take. The defaults are the product's; tests shorten them.
struct HistoryReadLimits {
  // One profile read, enforced inside the statement.
  std::chrono::milliseconds readBudget{200};
  // A whole search, tested between profiles.
  std::chrono::milliseconds searchBudget{2000};
  // Told of every database file opened, with whether it was opened immutable; for counting.
  std::function<void(const std::filesystem::path& file, bool immutable)> opened;
};

}  // namespace mivora::BrowserHistory
