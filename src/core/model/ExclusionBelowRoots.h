#pragma once

#include <string>
#include <vector>

#include "core/model/IndexPolicy.h"

namespace mivora {

// The policy's exclusion test for folders reached from a set of roots through folders that are
// not symbolic links, as a file event source reaches them. Each root's forms are resolved once;
// a folder's forms are then its root's forms followed by the rest of its path, so the test looks
// nothing up, however deep the folder lies. (Resolving each folder's own path looks up every
// folder above it: over a tree thousands of levels deep, that cost grew with the square of the
// depth per folder.)
class ExclusionBelowRoots {
 public:
  ExclusionBelowRoots(const std::vector<std::string>& roots, IndexPolicy policy);

  // What `IndexPolicy::excludesAnyFormOf` answers for a folder at or below a root; a folder
  // outside every root is tested by that.
  bool excludes(const std::string& folder) const;

 private:
  struct Root {
    std::string path;                // as given, without trailing "/"
    std::vector<std::string> forms;  // `IndexPolicy::pathForms` of it
  };

  const Root* deepestRootHolding(const std::string& folder) const;

  IndexPolicy policy_;
  std::vector<Root> roots_;
};

}  // namespace mivora
