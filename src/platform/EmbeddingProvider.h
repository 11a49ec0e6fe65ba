#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProcessWide.h"

namespace mivora {

class EmbeddingProvider;
template <>
std::shared_ptr<EmbeddingProvider> platformDefault<EmbeddingProvider>();

// English sentence and word embeddings. Implementations need not be thread-safe: the
// semantic matcher calls them one at a time under its own lock. A machine without an
// embedding answers `isAvailable` false, and the matcher's semantic part contributes 0.
class EmbeddingProvider {
 public:
  virtual ~EmbeddingProvider() = default;

  // Any thread. Whether a sentence embedding is present.
  virtual bool isAvailable() const = 0;
  // Any thread. Whether a word embedding is present.
  virtual bool hasWordEmbedding() const = 0;

  // Under the matcher's lock. The sentence vector of the text, or nothing when the embedding
  // cannot place it (or there is no sentence embedding).
  virtual std::optional<std::vector<double>> sentenceVector(std::string_view text) = 0;
  // Under the matcher's lock. The cosine distance of two words: 0 for the same word, growing
  // with dissimilarity, 2 when either word is unknown (or there is no word embedding).
  virtual double wordDistance(std::string_view first, std::string_view second) = 0;
  // Under the matcher's lock. The words nearest to the word, nearest first, at most
  // `maxCount`; empty without a word embedding.
  virtual std::vector<std::string> nearestWords(std::string_view word, std::size_t maxCount) = 0;

  // The process-wide embeddings: the Linux ones unless a test replaced them.
  static std::shared_ptr<EmbeddingProvider> shared() { return ProcessWide<EmbeddingProvider>::shared(); }
  // Tests only: replaces the shared embeddings (nullptr restores the Linux ones).
  static void setShared(std::shared_ptr<EmbeddingProvider> provider) {
    ProcessWide<EmbeddingProvider>::setShared(std::move(provider));
  }
};

}  // namespace mivora
