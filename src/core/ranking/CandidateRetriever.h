#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/model/SearchCandidate.h"

namespace mivora {

struct SearchIntent;

// Chooses the pool the local model reranks from the launcher's ranked list: no direct
// answers, the intent's folder and file-type constraints, no near-zero scores, folders first
// when folders are asked for, at most a fixed number. Holds no state besides the pool size,
// which is set at start-up; any thread.
class CandidateRetriever {
 public:
  static constexpr std::size_t kDefaultMaxRerankCandidates = 64;
  static constexpr double kMinimumScore = 0.04;
  // Results that are answers in themselves and are never reranked.
  static constexpr std::array<SearchCandidateType, 3> directAnswerTypes = {
      SearchCandidateType::calculation, SearchCandidateType::systemToggle,
      SearchCandidateType::shortcut};

  explicit CandidateRetriever(std::size_t maxRerankCandidates = kDefaultMaxRerankCandidates)
      : maxRerankCandidates(maxRerankCandidates) {}

  static bool isDirectAnswer(SearchCandidateType type);

  // The pool, each candidate unchanged. Fewer than two candidates come back as they are.
  // When the constraints leave fewer than two, every candidate that is not a direct answer
  // is taken instead. `limit` absent means `maxRerankCandidates`.
  std::vector<SearchCandidate> filterForReranking(const std::vector<SearchCandidate>& candidates,
                                                  const SearchIntent& intent,
                                                  std::optional<std::size_t> limit = {}) const;

  std::size_t maxRerankCandidates;
};

}  // namespace mivora
