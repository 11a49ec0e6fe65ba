#pragma once

#include <optional>
#include <string>

namespace mivora {

// Starting the application when the user logs in.
class LoginItemService {
 public:
  enum class Status { notRegistered, enabled, requiresApproval, notFound };

  virtual ~LoginItemService() = default;

  // Main thread.
  virtual Status status() const = 0;
  // Main thread. Returns the error's description on failure.
  virtual std::optional<std::string> registerItem() = 0;
  virtual std::optional<std::string> unregisterItem() = 0;
};

}  // namespace mivora
