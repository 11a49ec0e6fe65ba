#pragma once

#include <set>
#include <string>
#include <vector>

// The paths of one batch of file-system changes that need a refresh of their own.
namespace mivora::ChangedPaths {

// The paths in ascending text order, leaving out every path below another path of the batch
// (a folder's refresh covers everything in it). "/a/Project2" is not below "/a/Project".
std::vector<std::string> outermost(const std::set<std::string>& paths);

}  // namespace mivora::ChangedPaths
