#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "platform/TextRecognition.h"

namespace mivora {

// Recognises the lines the test set for an image's file name (no lines for any other image)
// and for every picture in memory,
// and counts engines started and images recognised.
class FakeTextRecognition final : public TextRecognition {
 public:
  std::unique_ptr<Engine> start() override {
    ++enginesStarted_;
    return std::make_unique<FakeEngine>(*this);
  }

  void setLines(const std::string& fileName, std::vector<std::string> lines) {
    std::lock_guard lock(mutex_);
    lines_[fileName] = std::move(lines);
  }
  // The lines recognised in every picture in memory.
  void setImageLines(std::vector<std::string> lines) {
    std::lock_guard lock(mutex_);
    imageLines_ = std::move(lines);
  }
  int enginesStarted() const { return enginesStarted_; }
  int imagesRecognized() const { return imagesRecognized_; }

 private:
  class FakeEngine final : public Engine {
   public:
    explicit FakeEngine(FakeTextRecognition& owner) : owner_(owner) {}
    std::optional<std::vector<std::string>> recognize(const std::filesystem::path& image) override {
      ++owner_.imagesRecognized_;
      std::lock_guard lock(owner_.mutex_);
      const auto found = owner_.lines_.find(image.filename().string());
      if (found == owner_.lines_.end()) return std::vector<std::string>{};
      return found->second;
    }
    std::optional<std::vector<std::string>> recognize(const RgbaImage&) override {
      ++owner_.imagesRecognized_;
      std::lock_guard lock(owner_.mutex_);
      return owner_.imageLines_;
    }

   private:
    FakeTextRecognition& owner_;
  };

  std::atomic<int> enginesStarted_{0};
  std::atomic<int> imagesRecognized_{0};
  std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> lines_;  // guarded by mutex_
  std::vector<std::string> imageLines_;                    // guarded by mutex_
};

}  // namespace mivora
