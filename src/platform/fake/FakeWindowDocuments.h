#pragma once

#include <map>
#include <mutex>

#include "platform/WindowDocuments.h"

namespace mivora {

// The candidates a test set for each process.
class FakeWindowDocuments final : public WindowDocuments {
 public:
  std::vector<Candidate> candidates(std::int64_t processId) const override {
    std::lock_guard lock(mutex_);
    const auto found = byProcess_.find(processId);
    return found == byProcess_.end() ? std::vector<Candidate>{} : found->second;
  }

  void set(std::int64_t processId, std::vector<Candidate> candidates) {
    std::lock_guard lock(mutex_);
    byProcess_[processId] = std::move(candidates);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::int64_t, std::vector<Candidate>> byProcess_;  // guarded by mutex_
};

}  // namespace mivora
