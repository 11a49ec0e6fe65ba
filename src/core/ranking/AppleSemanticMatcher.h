#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ranking/CostLimitedCache.h"

namespace mivora {

class EmbeddingProvider;

// A sentence vector, shared between the cache and its readers.
struct VectorBox {
  std::vector<double> values;
};

// How close two short texts are in meaning, from the on-device English sentence and word
// embeddings: a query against a target name, a folder name or recognised screen text. Every
// answer lies in 0...1 and nothing fails: a missing embedding contributes 0.
//
// Any thread may call any operation. Every call into the embeddings and every use of the
// word-distance cache holds `embeddingLock_`, taken separately for each step and never while
// calling another operation that takes it; the vector cache locks itself.
class AppleSemanticMatcher {
 public:
  static constexpr std::size_t kVectorCacheCostLimitBytes = 0x3000000;  // 48 MiB
  static constexpr std::size_t kWordDistanceCacheLimit = 100'000;

  explicit AppleSemanticMatcher(std::shared_ptr<EmbeddingProvider> embeddings);
  AppleSemanticMatcher(const AppleSemanticMatcher&) = delete;
  AppleSemanticMatcher& operator=(const AppleSemanticMatcher&) = delete;

  bool hasSentenceEmbedding() const;

  // The comparison form of a text: a short extension cut off, camel case split, everything
  // but letters, marks and numbers made a single space, lower-cased.
  static std::string normalizeForEmbedding(std::string_view text);

  double similarity(std::string_view query, std::string_view target) const;
  double folderSimilarity(std::string_view query, std::string_view folderName) const;
  // The similarity of the query to the first `maxTerms` recognised words; 0 without words.
  double ocrSimilarity(std::string_view query, const std::vector<std::string>& ocrTerms,
                       std::size_t maxTerms) const;

  // The word embedding's distance of the lower-cased words; nothing without a word embedding.
  // Not cached.
  std::optional<double> wordDistance(std::string_view first, std::string_view second) const;
  // The nearest words to the lower-cased word, nearest first, at most `maxCount`.
  std::vector<std::string> semanticNeighbors(std::string_view word, std::size_t maxCount) const;

  // Fills the vector cache for the targets, pausing briefly after each non-empty one so a
  // background warm-up neither monopolises the lock nor a processor. Stops as soon as `stop`
  // is requested. Synchronous; callers run it on a background task.
  void prewarm(const std::vector<std::string>& targets, std::stop_token stop = {}) const;

  // The sentence vector of a normalised text, from the cache or the embedding; null when the
  // embedding has none for it.
  std::shared_ptr<const VectorBox> vector(const std::string& normalizedText) const;
  // 0 for empty vectors, different dimensions or a non-positive norm product.
  static double cosineSimilarity(std::span<const double> first, std::span<const double> second);

 private:
  double sentenceScore(const std::string& query, const std::string& target) const;
  double wordScore(const std::string& query, const std::string& target) const;
  double cachedWordDistance(const std::string& queryWord, const std::string& targetWord) const;

  const std::shared_ptr<EmbeddingProvider> embeddings_;
  const bool hasSentenceEmbedding_;
  const bool hasWordEmbedding_;
  mutable CostLimitedCache<std::string, std::shared_ptr<const VectorBox>> vectorCache_;
  mutable std::mutex embeddingLock_;
  mutable std::unordered_map<std::string, double> wordDistanceCache_;  // guarded by embeddingLock_
};

}  // namespace mivora
