#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/FileMover.h"
#include "platform/Trash.h"

namespace mivora {

// A Trash folder inside the file system of a `FileMover` (usually a FakeFileMover): items are
// renamed into it ("name", "name 2", …) and their records kept in memory.
class FakeTrash final : public Trash {
 public:
  FakeTrash(std::shared_ptr<FileMover> files, std::filesystem::path folder)
      : files_(std::move(files)), folder_(std::move(folder)) {
    files_->createFolders(folder_);
  }

  std::optional<std::filesystem::path> moveToTrash(const std::filesystem::path& item) override {
    if (refusing()) return std::nullopt;
    const std::string name = item.filename().string();
    for (int attempt = 1;; ++attempt) {
      const auto place = folder_ / (attempt == 1 ? name : name + " " + std::to_string(attempt));
      const FileMover::Outcome outcome = files_->rename(item, place);
      if (outcome == FileMover::Outcome::destinationExists) continue;
      if (outcome != FileMover::Outcome::moved) return std::nullopt;
      std::lock_guard lock(mutex_);
      records_.insert(place.string());
      return place;
    }
  }

  void forget(const std::filesystem::path& trashedItem) override {
    std::lock_guard lock(mutex_);
    records_.erase(trashedItem.string());
  }

  // Forgets every item (the files stay where the fake file system has them); fails after
  // `refuseAll`.
  bool empty() override {
    std::lock_guard lock(mutex_);
    if (refusing_) return false;
    records_.clear();
    return true;
  }

  // The items the Trash still remembers.
  std::set<std::string> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }
  // Every later `moveToTrash` fails.
  void refuseAll() {
    std::lock_guard lock(mutex_);
    refusing_ = true;
  }

 private:
  bool refusing() const {
    std::lock_guard lock(mutex_);
    return refusing_;
  }

  const std::shared_ptr<FileMover> files_;
  const std::filesystem::path folder_;
  mutable std::mutex mutex_;
  std::set<std::string> records_;  // guarded by mutex_
  bool refusing_ = false;          // guarded by mutex_
};

}  // namespace mivora
