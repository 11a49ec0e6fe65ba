#pragma once

#include <string>
#include <vector>

#include "core/model/RerankResult.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchContext.h"
#include "core/model/SearchIntent.h"

namespace mivora {

// Reorders a result list with the local model. Blocks; runs off the main thread. May throw;
// otherwise returns the input unchanged with source `local` and the reason whenever the order
// is not the model's.
class LocalModelReranker {
 public:
  virtual ~LocalModelReranker() = default;
  virtual RerankResult rerank(const std::string& query, const SearchIntent& intent,
                              const std::vector<SearchCandidate>& candidates,
                              const SearchContext& context) = 0;
};

}  // namespace mivora
