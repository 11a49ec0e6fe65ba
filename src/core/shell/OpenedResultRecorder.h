#pragma once

#include <memory>

#include "core/model/SearchCandidate.h"
#include "core/runtime/Date.h"

namespace mivora {

class ActivityHistory;
class UserSettings;

// Notes in the activity history that the user opened a result, as evidence for later questions
// about past activity.
class OpenedResultRecorder {
 public:
  virtual ~OpenedResultRecorder() = default;

  // Any thread; may wait for the activity history. May throw; callers ignore the failure.
  virtual void recordOpened(const SearchCandidate& candidate, Date now) = 0;

  // Records an opened activity in the history, under the settings' index policy.
  static std::shared_ptr<OpenedResultRecorder> into(std::shared_ptr<ActivityHistory> history,
                                                    std::shared_ptr<UserSettings> settings);
};

}  // namespace mivora
