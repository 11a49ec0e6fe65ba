#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/model/IndexPolicy.h"
#include "core/runtime/Date.h"

namespace mivora {

// The activities the activity recorder observed: which application was in front, when, and
// with which document. Recent-items search asks it for the documents an application had open.
// Until activity capture provides the real history, the stand-in answers nothing.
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

  // The process-wide source: the stand-in unless one was installed.
  static std::shared_ptr<RecentActivitySource> shared();
  // Installs the source (nullptr restores the stand-in).
  static void setShared(std::shared_ptr<RecentActivitySource> source);
};

}  // namespace mivora
