#pragma once

#include <cstdint>
#include <vector>

#include "core/model/Url.h"

namespace mivora {

// Files in the Downloads folder with identical contents: the one that stays and its copies.
struct DuplicateGroup {
  Url original;
  std::vector<Url> duplicates;  // never empty
  std::int64_t size = 0;        // bytes the duplicates occupy together

  friend bool operator==(const DuplicateGroup&, const DuplicateGroup&) = default;
};

}  // namespace mivora
