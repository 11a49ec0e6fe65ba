#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/WindowManager.h"

namespace mivora {

// Applications and window titles a test sets, and a log of the requests made of them
// ("activate org.a", "hide org.a", "quit org.a", "raise org.a: Title"). Requests about an
// application that is not running fail and are not logged.
class FakeWindowManager final : public WindowManager {
 public:
  std::optional<RunningApplication> frontmostApplication() const override {
    std::lock_guard lock(mutex_);
    const auto found = find(frontmostId_);
    if (found == running_.end()) return std::nullopt;
    return *found;
  }
  std::vector<RunningApplication> runningApplications() const override {
    std::lock_guard lock(mutex_);
    return running_;
  }
  std::vector<RegularApplication> regularApplications() const override {
    std::lock_guard lock(mutex_);
    return regular_;
  }
  std::vector<DesktopWindow> windows() const override {
    std::lock_guard lock(mutex_);
    return windows_;
  }
  bool isRunning(const std::string& applicationId) const override {
    std::lock_guard lock(mutex_);
    return find(applicationId) != running_.end();
  }
  bool activate(const std::string& applicationId) override {
    return logIfRunning(applicationId, "activate " + applicationId);
  }
  bool hide(const std::string& applicationId) override {
    return logIfRunning(applicationId, "hide " + applicationId);
  }
  bool quit(const std::string& applicationId) override {
    return logIfRunning(applicationId, "quit " + applicationId);
  }
  bool raiseWindow(const std::string& applicationId, const std::string& title) override {
    std::lock_guard lock(mutex_);
    const auto titles = windowTitles_.find(applicationId);
    if (titles == windowTitles_.end() || std::ranges::find(titles->second, title) ==
                                             titles->second.end()) {
      return false;
    }
    requests_.push_back("raise " + applicationId + ": " + title);
    return true;
  }

  void setRunning(std::vector<RunningApplication> running) {
    std::lock_guard lock(mutex_);
    running_ = std::move(running);
  }
  void setRegular(std::vector<RegularApplication> regular) {
    std::lock_guard lock(mutex_);
    regular_ = std::move(regular);
  }
  void setWindows(std::vector<DesktopWindow> windows) {
    std::lock_guard lock(mutex_);
    windows_ = std::move(windows);
  }
  void setFrontmost(std::string applicationId) {
    std::lock_guard lock(mutex_);
    frontmostId_ = std::move(applicationId);
  }
  void setWindowTitles(const std::string& applicationId, std::vector<std::string> titles) {
    std::lock_guard lock(mutex_);
    windowTitles_[applicationId] = std::move(titles);
  }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  std::vector<RunningApplication>::const_iterator find(const std::string& id) const {
    return std::ranges::find(running_, id, &RunningApplication::id);
  }
  bool logIfRunning(const std::string& applicationId, std::string request) {
    std::lock_guard lock(mutex_);
    if (find(applicationId) == running_.end()) return false;
    requests_.push_back(std::move(request));
    return true;
  }

  mutable std::mutex mutex_;
  std::vector<RunningApplication> running_;                         // guarded by mutex_
  std::vector<RegularApplication> regular_;                         // guarded by mutex_
  std::vector<DesktopWindow> windows_;                              // guarded by mutex_
  std::string frontmostId_;                                         // guarded by mutex_
  std::map<std::string, std::vector<std::string>> windowTitles_;    // guarded by mutex_
  std::vector<std::string> requests_;                               // guarded by mutex_
};

}  // namespace mivora
