#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/runtime/Date.h"

namespace mivora {

// One search and the result the user chose after it. Equal when they stand for the same
// stored row (the same `id`).
struct SearchHistory {
  std::string id;     // upper-case random UUID
  std::string query;  // as given: neither trimmed nor lower-cased; may be empty
  std::optional<std::string> selectedCandidateId;
  std::optional<std::string> candidateType;  // SearchCandidateType case name of the choice
  Date timestamp;
  std::optional<std::int64_t> selectedRank;  // position in the list shown, as the caller counts
  std::optional<std::string> topCandidateId;

  friend bool operator==(const SearchHistory& a, const SearchHistory& b) { return a.id == b.id; }
};

}  // namespace mivora
