#pragma once

#include <mutex>
#include <vector>

#include "platform/StandardApplications.h"

namespace mivora {

// Records the folders terminals were opened in and how often the calendar was opened.
// Succeeds unless a test said the role has no application.
class FakeStandardApplications final : public StandardApplications {
 public:
  bool openTerminal(const std::filesystem::path& folder) override {
    std::lock_guard lock(mutex_);
    if (!hasTerminal_) return false;
    terminalFolders_.push_back(folder);
    return true;
  }
  bool openCalendar() override {
    std::lock_guard lock(mutex_);
    if (!hasCalendar_) return false;
    ++calendarOpens_;
    return true;
  }

  bool composeMail(const std::filesystem::path& attachment) override {
    std::lock_guard lock(mutex_);
    mailAttachments_.push_back(attachment);
    return true;
  }
  std::vector<std::filesystem::path> mailAttachments() const {
    std::lock_guard lock(mutex_);
    return mailAttachments_;
  }

  void removeTerminal() {
    std::lock_guard lock(mutex_);
    hasTerminal_ = false;
  }
  void removeCalendar() {
    std::lock_guard lock(mutex_);
    hasCalendar_ = false;
  }
  std::vector<std::filesystem::path> terminalFolders() const {
    std::lock_guard lock(mutex_);
    return terminalFolders_;
  }
  int calendarOpens() const {
    std::lock_guard lock(mutex_);
    return calendarOpens_;
  }

 private:
  mutable std::mutex mutex_;
  bool hasTerminal_ = true;                             // guarded by mutex_
  bool hasCalendar_ = true;                             // guarded by mutex_
  std::vector<std::filesystem::path> terminalFolders_;  // guarded by mutex_
  int calendarOpens_ = 0;                               // guarded by mutex_
  std::vector<std::filesystem::path> mailAttachments_;  // guarded by mutex_
};

}  // namespace mivora
