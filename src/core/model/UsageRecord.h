#pragma once

#include <cstdint>
#include <string>

#include "core/runtime/Date.h"

namespace mivora {

// How often and how recently one result was opened, as handed to the suggestions.
struct UsageRecord {
  std::string candidateID;  // the result's id (a file's path)
  std::string type;         // the result's SearchCandidateType case name, e.g. "file"
  std::int64_t openCount = 0;
  Date lastOpenedAt;

  friend bool operator==(const UsageRecord&, const UsageRecord&) = default;
};

}  // namespace mivora
