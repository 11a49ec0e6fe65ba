#pragma once

#include <string>

#include "core/runtime/Date.h"

namespace mivora {

// One remembered choice: after searching for `query` the user opened `candidateID`.
struct ChoiceRecord {
  std::string query;        // as the user typed it
  std::string candidateID;  // the chosen result's id
  Date date;                // when the choice was made

  friend bool operator==(const ChoiceRecord&, const ChoiceRecord&) = default;
};

}  // namespace mivora
