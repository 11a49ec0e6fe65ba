#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ProcessWide.h"

namespace mivora {

class LoginItemService;
template <>
std::shared_ptr<LoginItemService> platformDefault<LoginItemService>();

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
