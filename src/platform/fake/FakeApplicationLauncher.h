#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/ApplicationLauncher.h"

namespace mivora {

// Records what it was asked to open and answers with the applications a test gave each file
// (the first one counts as the default). Every open succeeds until `failOpens`.
class FakeApplicationLauncher final : public ApplicationLauncher {
 public:
  struct Launch {
    std::filesystem::path desktopEntry;
    std::vector<std::string> uris;
    friend bool operator==(const Launch&, const Launch&) = default;
  };

  bool openWithDefault(const std::string& uri) override {
    std::lock_guard lock(mutex_);
    if (failing_) return false;
    openedUris_.push_back(uri);
    return true;
  }
  bool openWith(const std::filesystem::path& desktopEntry,
                const std::vector<std::string>& uris) override {
    std::lock_guard lock(mutex_);
    if (failing_) return false;
    launches_.push_back({desktopEntry, uris});
    return true;
  }
  std::optional<InstalledApplication> defaultApplicationFor(
      const std::filesystem::path& file) const override {
    const auto applications = applicationsFor(file);
    if (applications.empty()) return std::nullopt;
    return applications.front();
  }
  std::vector<InstalledApplication> applicationsFor(
      const std::filesystem::path& file) const override {
    std::lock_guard lock(mutex_);
    const auto found = handlers_.find(file);
    return found == handlers_.end() ? std::vector<InstalledApplication>{} : found->second;
  }

  // The applications that open `file`, the default first.
  void setApplications(const std::filesystem::path& file,
                       std::vector<InstalledApplication> applications) {
    std::lock_guard lock(mutex_);
    handlers_[file] = std::move(applications);
  }
  // Every later open fails and is not recorded.
  void failOpens() {
    std::lock_guard lock(mutex_);
    failing_ = true;
  }
  std::vector<std::string> openedUris() const {
    std::lock_guard lock(mutex_);
    return openedUris_;
  }
  std::vector<Launch> launches() const {
    std::lock_guard lock(mutex_);
    return launches_;
  }

 private:
  mutable std::mutex mutex_;
  // guarded by mutex_
  std::map<std::filesystem::path, std::vector<InstalledApplication>> handlers_;
  std::vector<std::string> openedUris_;  // guarded by mutex_
  std::vector<Launch> launches_;         // guarded by mutex_
  bool failing_ = false;                 // guarded by mutex_
};

}  // namespace mivora
