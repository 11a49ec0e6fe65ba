#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/browser/BrowserHistoryResult.h"
#include "core/browser/BrowserProfile.h"
#include "core/browser/HistoryReadLimits.h"
#include "core/contextual/ContextSourceReaders.h"
#include "core/model/IndexPolicy.h"
#include "core/runtime/Date.h"

namespace mivora {

class ActivityHistory;
class ActivityStore;

// The program's contextual readers, bound to the real services. They live with the
// application, as contextual search may call no service of file search, capture, the search
// sources or the browser itself; the application and the evaluation mode hand them over.
namespace LiveContextReaders {

// How the visits reader reads browser history: the profiles of a browser (all without one)
// and the search over them.
struct HistoryReading {
  std::function<std::vector<BrowserProfile>(const std::optional<std::string>& browser)> profiles;
  std::function<BrowserHistoryResult(const std::vector<BrowserProfile>& profiles,
                                     DateInterval range, const std::vector<std::string>& terms,
                                     const IndexPolicy& policy, const BrowserHistory::CancelTest& cancelled)>
      search;

  // The current user's profiles, read with `BrowserHistory::search`.
  static HistoryReading forCurrentUser();
};

// The activity history and the timeline the readers search, each asked for at every read.
struct ActivityStores {
  std::function<std::shared_ptr<ActivityHistory>()> history;
  std::function<std::shared_ptr<ActivityStore>()> timeline;
};

// The readers over the program's services: the calendar's meetings, the given activity
// history's search, the file provider's candidates and the browser history (`visitsReader`
// over the current user's profiles), and the timeline readers over the given timeline under
// the settings' index policy.
ContextSourceReaders make(ActivityStores stores);

// Reads browser history on the shared pool, so the read can be abandoned: the caller waits
// for the answer, and a stop requested on the caller's token tells the search to stop at its
// next check; the search's answer so far is returned.
ContextSourceReaders::Visits visitsReader(HistoryReading reading);

}  // namespace LiveContextReaders
}  // namespace mivora
