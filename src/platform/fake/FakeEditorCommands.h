#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/EditorCommands.h"

namespace mivora {

// Editors as a set of installed program names; records every installation question and the
// argument vector of every start. Starting succeeds for an installed program.
class FakeEditorCommands final : public EditorCommands {
 public:
  explicit FakeEditorCommands(std::set<std::string> installed = {})
      : installed_(std::move(installed)) {}

  bool isInstalled(const std::string& program) override {
    std::lock_guard lock(mutex_);
    lookups_.push_back(program);
    return installed_.contains(program);
  }
  bool start(const std::vector<std::string>& argv) override {
    std::lock_guard lock(mutex_);
    if (argv.empty() || !installed_.contains(argv.front())) return false;
    started_.push_back(argv);
    return true;
  }

  std::vector<std::string> lookups() const {
    std::lock_guard lock(mutex_);
    return lookups_;
  }
  std::vector<std::vector<std::string>> started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> installed_;
  std::vector<std::string> lookups_;
  std::vector<std::vector<std::string>> started_;
};

}  // namespace mivora
