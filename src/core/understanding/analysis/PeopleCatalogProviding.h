#pragma once

#include <string>
#include <vector>

namespace mivora {

// Where the query analyser learns the names of people a query may mention: the people known
// from mail in the program, a fixed list in tests.
class PeopleCatalogProviding {
 public:
  virtual ~PeopleCatalogProviding() = default;
  // Any thread, including the search path.
  virtual std::vector<std::string> people() const = 0;
};

}  // namespace mivora
