#pragma once

#include <string>

#include "core/model/ResourceType.h"

namespace mivora {

// One "@" filter the launcher suggests while the user types: "@pdf" restricts the search to
// PDF files.
struct AtFilterOption {
  std::string trigger;      // the word typed after "@"
  std::string label;        // shown to the user
  std::string systemImage;  // the symbol image name of the chip
  ResourceType resourceType;

  friend bool operator==(const AtFilterOption&, const AtFilterOption&) = default;
};

}  // namespace mivora
