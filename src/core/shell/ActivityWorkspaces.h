#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/runtime/Date.h"

namespace mivora {

// The project folder an application was last seen working in, from recorded activity. Any
// thread.
class ActivityWorkspaces {
 public:
  virtual ~ActivityWorkspaces() = default;

  // The project root seen for the application within `maxAge` before `now`, else nothing.
  virtual std::optional<std::string> workspace(const std::optional<std::string>& appName,
                                               Date now, std::chrono::seconds maxAge) const = 0;
};

}  // namespace mivora
