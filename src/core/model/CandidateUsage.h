#pragma once

#include <cstdint>
#include <string>

#include "core/runtime/Date.h"

namespace mivora {

// How often and how recently one search result was opened. Equal when they stand for the
// same stored row (the same `candidateId`).
struct CandidateUsage {
  std::string candidateId;    // the result's id
  std::string candidateType;  // SearchCandidateType case name at the first recorded opening
  std::int64_t openCount = 0;
  Date lastOpenedAt;

  friend bool operator==(const CandidateUsage& a, const CandidateUsage& b) {
    return a.candidateId == b.candidateId;
  }
};

}  // namespace mivora
