#pragma once

#include "platform/EmbeddingProvider.h"

namespace mivora {

// Linux ships no on-device English embeddings, so both are reported missing and the
// semantic blend and the warm-ups stay off.
class UnavailableEmbeddingProvider final : public EmbeddingProvider {
 public:
  static constexpr double kUnknownWordDistance = 2.0;

  bool isAvailable() const override { return false; }
  bool hasWordEmbedding() const override { return false; }
  std::optional<std::vector<double>> sentenceVector(std::string_view) override {
    return std::nullopt;
  }
  double wordDistance(std::string_view, std::string_view) override { return kUnknownWordDistance; }
  std::vector<std::string> nearestWords(std::string_view, std::size_t) override { return {}; }
};

}  // namespace mivora
