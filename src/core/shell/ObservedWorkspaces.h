#pragma once

#include "core/shell/ActivityWorkspaces.h"

namespace mivora {

// The workspaces the activity recorder saw: none until the program made the recorder.
class ObservedWorkspaces final : public ActivityWorkspaces {
 public:
  std::optional<std::string> workspace(const std::optional<std::string>& appName, Date now,
                                       std::chrono::seconds maxAge) const override;
};

}  // namespace mivora
