#pragma once

#include <optional>
#include <string>
#include <unordered_map>

namespace mivora {

// The canonical forms of absolute, normalised paths (see `IndexPolicy::normalize`), resolving
// each folder once: a path's canonical form is its folder's, joined with its name, unless the
// name is itself a symbolic link. Nothing when the path does not resolve (it or a folder above
// it is missing). Meant for the paths one search shows, many of them in the same folders; a
// folder's form is kept for the cache's lifetime.
class CanonicalPaths {
 public:
  std::optional<std::string> canonical(const std::string& path);

 private:
  const std::optional<std::string>& folder(const std::string& path);

  std::unordered_map<std::string, std::optional<std::string>> folders_;
};

}  // namespace mivora
