#pragma once

#include <filesystem>
#include <memory>

#include "platform/ProcessWide.h"

namespace mivora {

class StandardApplications;
template <>
std::shared_ptr<StandardApplications> platformDefault<StandardApplications>();

// The applications the user chose for a role rather than for a document: the terminal, the
// calendar and the mail composer.
class StandardApplications {
 public:
  virtual ~StandardApplications() = default;

  // Main thread. Starts the user's terminal working in the folder. False when no terminal is
  // installed or it could not be started (the folder missing, for one).
  virtual bool openTerminal(const std::filesystem::path& folder) = 0;

  // Main thread. Starts the user's calendar application. False when there is none or it could
  // not be started.
  virtual bool openCalendar() = 0;

  // Main thread. Opens a new message in the user's mail application with the file attached.
  // False when there is no mail tool or it could not be started.
  virtual bool composeMail(const std::filesystem::path& attachment) = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<StandardApplications> shared() { return ProcessWide<StandardApplications>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<StandardApplications> service) {
    ProcessWide<StandardApplications>::setShared(std::move(service));
  }
};

}  // namespace mivora
