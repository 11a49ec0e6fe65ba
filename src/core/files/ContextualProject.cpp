#include "core/files/ContextualProject.h"

#include "core/files/FileCandidates.h"
#include "core/store/ProjectRoots.h"

namespace mivora::ContextualProject {

std::optional<SearchCandidate> contextualProject(std::string_view path, const IndexPolicy& policy,
                                                 const FileCandidates::DiskReaders& readers) {
  if (policy.excludesAnyFormOf(path)) return std::nullopt;
  const auto root = findProjectRoot(std::filesystem::path(path), /*scanDirectoryContents=*/false);
  if (!root || policy.excludesAnyFormOf(root->string())) return std::nullopt;
  return FileCandidates::candidateForPath(root->string(), readers);
}

std::optional<std::filesystem::path> findProjectRoot(const std::filesystem::path& location,
                                                     bool scanDirectoryContents) {
  return ProjectRoots::root(location, scanDirectoryContents, kWalkLevels);
}

}  // namespace mivora::ContextualProject
