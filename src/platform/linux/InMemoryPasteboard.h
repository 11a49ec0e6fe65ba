#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Pasteboard.h"

namespace mivora {

// A pasteboard that only this process sees. Its contents are shared with the readers made of
// them, never copied for one.
class InMemoryPasteboard final : public Pasteboard {
 public:
  void write(const Contents& contents) override {
    auto written = std::make_shared<const Contents>(contents);
    std::lock_guard lock(mutex_);
    contents_ = std::move(written);
    ++changeCount_;
  }
  Contents read() const override { return *current(); }

  // How many times the contents were replaced.
  std::int64_t changeCount() const override {
    std::lock_guard lock(mutex_);
    return changeCount_;
  }
  std::vector<std::string> types() const override { return typesOf(*current()); }
  std::shared_ptr<PasteboardReader> reader() const override {
    return std::make_shared<Snapshot>(current());
  }

 private:
  // The contents of one moment; a later write does not change them.
  class Snapshot final : public PasteboardReader {
   public:
    explicit Snapshot(std::shared_ptr<const Contents> contents) : contents_(std::move(contents)) {}
    std::vector<std::string> types(std::stop_token) override { return typesOf(*contents_); }
    std::optional<std::string> plainText(std::stop_token) override {
      const auto found = contents_->find(kTextType);
      if (found == contents_->end()) return std::nullopt;
      return found->second;
    }

   private:
    const std::shared_ptr<const Contents> contents_;
  };

  static std::vector<std::string> typesOf(const Contents& contents) {
    std::vector<std::string> types;
    for (const auto& entry : contents) types.push_back(entry.first);
    return types;
  }
  std::shared_ptr<const Contents> current() const {
    std::lock_guard lock(mutex_);
    return contents_;
  }

  mutable std::mutex mutex_;
  std::shared_ptr<const Contents> contents_ = std::make_shared<const Contents>();  // guarded by mutex_
  std::int64_t changeCount_ = 0;  // guarded by mutex_
};

}  // namespace mivora
