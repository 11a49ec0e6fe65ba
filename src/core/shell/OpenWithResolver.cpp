#include "core/shell/OpenWithResolver.h"

#include <filesystem>
#include <string>

#include "core/model/MetadataKey.h"
#include "platform/DesktopEntryName.h"

namespace mivora {

OpenWithResolver::OpenWithResolver(std::shared_ptr<const ApplicationSource> applications,
                                   Score score)
    : applications_(std::move(applications)), score_(std::move(score)) {
  if (!score_) {
    score_ = [matcher = FuzzyMatcher()](std::string_view title, std::string_view name) {
      return matcher.score(title, name);
    };
  }
}

std::optional<Url> OpenWithResolver::resolve(std::string_view name) const {
  // A blank name would fit every application perfectly.
  if (!applications_ || name.find_first_not_of(" \t\n\r") == std::string_view::npos) {
    return std::nullopt;
  }
  std::optional<Url> best;
  double bestScore = 0;
  for (const SearchCandidate& app : applications_->applications()) {
    if (!app.path()) continue;
    double score = score_(app.title(), name);
    if (score > bestScore) {
      bestScore = score;
      best = app.path();
    }
  }
  if (!best || bestScore <= kMinimumScore) return std::nullopt;
  return best;
}

std::vector<SearchCandidate> OpenWithResolver::stamp(std::vector<SearchCandidate> candidates,
                                                     const std::optional<Url>& appUrl) {
  if (!appUrl) return candidates;
  std::string path = appUrl->filePath();
  std::string name = applicationName(path);
  for (SearchCandidate& candidate : candidates) {
    if (candidate.type() != SearchCandidateType::file) continue;
    candidate.metadata()[std::string(MetadataKey::openWithAppPath)] = path;
    candidate.metadata()[std::string(kAppNameKey)] = name;
  }
  return candidates;
}

std::string OpenWithResolver::applicationName(std::string_view appPath) {
  std::filesystem::path path(appPath);
  if (auto name = desktopEntryName(path)) return *name;
  while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
  return path.stem().string();
}

}  // namespace mivora
