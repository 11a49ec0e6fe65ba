#pragma once

#include <vector>

#include "core/understanding/analysis/AppEntry.h"

namespace mivora {

// Where the query analyser learns which applications exist: the live catalog in the program,
// a fixed list in tests and the probe.
class AppCatalogProviding {
 public:
  virtual ~AppCatalogProviding() = default;
  // Any thread, including the search path.
  virtual std::vector<AppEntry> apps() const = 0;
};

}  // namespace mivora
