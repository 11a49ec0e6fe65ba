#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/EmbeddingProvider.h"

namespace mivora {

// Deterministic embeddings for tests. A text with a vector set by `setVector` gets that
// vector; any other text gets a bag-of-words vector (each space-separated word adds 1 to one
// of 64 dimensions chosen by its hash), so texts that share words are close, unless
// `placeUnknownTexts` is off. Word distances come from `setDistance` (symmetric); the same
// word is at 0 and any other pair at 2. Counts every call it answers.
class FakeEmbeddingProvider final : public EmbeddingProvider {
 public:
  static constexpr std::size_t kDimension = 64;
  static constexpr double kUnknownDistance = 2.0;

  explicit FakeEmbeddingProvider(bool sentences = true, bool words = true)
      : sentences_(sentences), words_(words) {}

  void setVector(std::string text, std::vector<double> vector) {
    std::lock_guard lock(mutex_);
    vectors_[std::move(text)] = std::move(vector);
  }
  void setPlaceUnknownTexts(bool place) {
    std::lock_guard lock(mutex_);
    placeUnknownTexts_ = place;
  }
  void setDistance(const std::string& first, const std::string& second, double distance) {
    std::lock_guard lock(mutex_);
    distances_[{first, second}] = distance;
    distances_[{second, first}] = distance;
  }
  void setNeighbors(std::string word, std::vector<std::string> neighbors) {
    std::lock_guard lock(mutex_);
    neighbors_[std::move(word)] = std::move(neighbors);
  }

  std::int64_t sentenceCalls() const { return sentenceCalls_; }
  std::int64_t wordCalls() const { return wordCalls_; }

  bool isAvailable() const override { return sentences_; }
  bool hasWordEmbedding() const override { return words_; }

  std::optional<std::vector<double>> sentenceVector(std::string_view text) override {
    ++sentenceCalls_;
    if (!sentences_) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (const auto found = vectors_.find(std::string(text)); found != vectors_.end()) {
      return found->second;
    }
    if (!placeUnknownTexts_) return std::nullopt;
    return bagOfWords(text);
  }

  double wordDistance(std::string_view first, std::string_view second) override {
    ++wordCalls_;
    if (!words_) return kUnknownDistance;
    if (first == second) return 0;
    std::lock_guard lock(mutex_);
    const auto found = distances_.find({std::string(first), std::string(second)});
    return found == distances_.end() ? kUnknownDistance : found->second;
  }

  std::vector<std::string> nearestWords(std::string_view word, std::size_t maxCount) override {
    if (!words_) return {};
    std::lock_guard lock(mutex_);
    const auto found = neighbors_.find(std::string(word));
    if (found == neighbors_.end()) return {};
    const auto count = std::min(maxCount, found->second.size());
    return {found->second.begin(), found->second.begin() + static_cast<std::ptrdiff_t>(count)};
  }

 private:
  static std::vector<double> bagOfWords(std::string_view text) {
    std::vector<double> vector(kDimension, 0.0);
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find(' ', start);
      if (end == std::string_view::npos) end = text.size();
      if (end > start) vector[fnv1a(text.substr(start, end - start)) % kDimension] += 1;
      start = end + 1;
    }
    return vector;
  }
  static std::uint64_t fnv1a(std::string_view word) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : word) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
  }

  const bool sentences_;
  const bool words_;
  std::atomic<std::int64_t> sentenceCalls_ = 0;
  std::atomic<std::int64_t> wordCalls_ = 0;
  std::mutex mutex_;
  std::map<std::string, std::vector<double>> vectors_;               // guarded by mutex_
  std::map<std::pair<std::string, std::string>, double> distances_;  // guarded by mutex_
  std::map<std::string, std::vector<std::string>> neighbors_;        // guarded by mutex_
  bool placeUnknownTexts_ = true;                                    // guarded by mutex_
};

}  // namespace mivora
