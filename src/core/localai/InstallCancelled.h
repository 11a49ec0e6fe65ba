#pragma once

#include <stdexcept>

namespace mivora {

// An install run ended because its caller asked it to stop (while it waited for another
// install, during a transfer, or while a child process ran). Nothing was marked installed.
class InstallCancelled : public std::runtime_error {
 public:
  InstallCancelled() : std::runtime_error("the install was cancelled") {}
};

}  // namespace mivora
