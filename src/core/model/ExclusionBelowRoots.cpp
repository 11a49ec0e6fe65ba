#include "core/model/ExclusionBelowRoots.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace mivora {
namespace {

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool isAtOrBelow(std::string_view path, std::string_view folder) {
  if (folder == "/") return path.starts_with('/');
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The root's form followed by the folder's path below the root ("" or "/name/...").
std::string joined(std::string_view form, std::string_view below) {
  if (below.empty()) return std::string(form);
  if (form == "/") return std::string(below);
  std::string path;
  path.reserve(form.size() + below.size());
  path.append(form).append(below);
  return path;
}

}  // namespace

ExclusionBelowRoots::ExclusionBelowRoots(const std::vector<std::string>& roots, IndexPolicy policy)
    : policy_(std::move(policy)) {
  roots_.reserve(roots.size());
  for (const std::string& root : roots) {
    std::string path = withoutTrailingSlashes(root);
    std::vector<std::string> forms = IndexPolicy::pathForms(path);
    roots_.push_back({std::move(path), std::move(forms)});
  }
}

bool ExclusionBelowRoots::excludes(const std::string& folder) const {
  const Root* root = deepestRootHolding(folder);
  if (!root) return policy_.excludesAnyFormOf(folder);
  if (policy_.isExcluded(folder)) return true;
  const std::string_view below =
      root->path == "/" ? std::string_view(folder) : std::string_view(folder).substr(root->path.size());
  return std::ranges::any_of(root->forms, [&](const std::string& form) {
    return policy_.isExcluded(joined(form, below));
  });
}

const ExclusionBelowRoots::Root* ExclusionBelowRoots::deepestRootHolding(
    const std::string& folder) const {
  const Root* deepest = nullptr;
  for (const Root& root : roots_) {
    if (isAtOrBelow(folder, root.path) && (!deepest || root.path.size() > deepest->path.size()))
      deepest = &root;
  }
  return deepest;
}

}  // namespace mivora
