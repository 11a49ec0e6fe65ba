#include "core/model/FuzzyMatcher.h"
#include "probe/Commands.h"

namespace mivora::probe {

using nlohmann::json;

json fuzzyCommand(const Arguments& arguments) {
  if (arguments.size() != 3) throw UsageError("fuzzy takes a name and a query");
  const std::string& name = arguments[1];
  const std::string& query = arguments[2];
  return {
      {"name", name},
      {"query", query},
      {"score", FuzzyMatcher().score(name, query)},
      {"initials", FuzzyMatcher::matchesInitials(name, query)},
      {"editDistance", FuzzyMatcher::editDistance(name, query)},
  };
}

}  // namespace mivora::probe
