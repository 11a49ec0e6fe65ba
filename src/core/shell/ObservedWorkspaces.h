#pragma once

#include <functional>

#include "core/shell/ActivityWorkspaces.h"

namespace mivora {

class ActivityObserver;

// The workspaces the activity recorder saw: none until the program made the recorder.
class ObservedWorkspaces final : public ActivityWorkspaces {
 public:
  // Any thread. The program's recorder, or nothing while it was not made (a program that never
  // starts recording, such as the evaluation mode, never makes one).
  using ObserverLookup = std::function<const ActivityObserver*()>;

  explicit ObservedWorkspaces(ObserverLookup observer);

  std::optional<std::string> workspace(const std::optional<std::string>& appName, Date now,
                                       std::chrono::seconds maxAge) const override;

 private:
  ObserverLookup observer_;
};

}  // namespace mivora
