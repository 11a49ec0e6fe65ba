#pragma once

#include <memory>
#include <utility>

#include "core/localai/VizaIntentReranker.h"
#include "core/shell/LocalModelReranker.h"

namespace mivora {

// The launcher's local-model rerank: the intent reranker over the local model.
class VizaLocalModelReranker final : public LocalModelReranker {
 public:
  explicit VizaLocalModelReranker(std::shared_ptr<const VizaIntentReranker> reranker)
      : reranker_(std::move(reranker)) {}

  RerankResult rerank(const std::string& query, const SearchIntent& intent,
                      const std::vector<SearchCandidate>& candidates,
                      const SearchContext& context) override {
    return reranker_->rerank(query, intent, candidates, context);
  }

 private:
  const std::shared_ptr<const VizaIntentReranker> reranker_;
};

}  // namespace mivora
