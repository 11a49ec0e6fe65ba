#pragma once

#include <string>
#include <vector>

#include "core/understanding/analysis/PeopleCatalogProviding.h"

namespace mivora {

// A fixed list of people.
struct StaticPeopleCatalog final : PeopleCatalogProviding {
  std::vector<std::string> names;

  StaticPeopleCatalog() = default;
  explicit StaticPeopleCatalog(std::vector<std::string> names) : names(std::move(names)) {}

  std::vector<std::string> people() const override { return names; }
};

}  // namespace mivora
