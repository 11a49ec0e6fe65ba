#pragma once

#include "core/localai/VizaIntentReranker.h"
#include "core/shell/LocalModelReranker.h"

namespace mivora {

// The launcher's local-model rerank: the intent reranker over the local model.
class VizaLocalModelReranker final : public LocalModelReranker {
 public:
  explicit VizaLocalModelReranker(const VizaIntentReranker& reranker = VizaIntentReranker::shared())
      : reranker_(reranker) {}

  RerankResult rerank(const std::string& query, const SearchIntent& intent,
                      const std::vector<SearchCandidate>& candidates,
                      const SearchContext& context) override {
    return reranker_.rerank(query, intent, candidates, context);
  }

 private:
  const VizaIntentReranker& reranker_;
};

}  // namespace mivora
