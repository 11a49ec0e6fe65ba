#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/model/IndexPolicy.h"
#include "core/runtime/Date.h"

namespace mivora {

// The activities the activity recorder observed: which application was in front, when, and
// with which document. Recent-items search asks the one it is given for the documents an
// application had open; the program gives it the activity history's view of them.
class RecentActivitySource {
 public:
  // One observation of the application in front.
  struct Activity {
    Date date;
    std::string app;                          // the application's display name
    std::optional<std::string> documentPath;  // absolute path of the document in front

    friend bool operator==(const Activity&, const Activity&) = default;
  };

  virtual ~RecentActivitySource() = default;

  // Any thread; may block while the history's stores answer. The recorded activities related
  // to any of the lower-case `words` (every activity when there are none), within `range` when
  // one is given, without the items `policy` excludes, newest first.
  virtual std::vector<Activity> search(const std::set<std::string>& words,
                                       const std::optional<DateInterval>& range,
                                       const IndexPolicy& policy, Date now) = 0;
};

}  // namespace mivora
