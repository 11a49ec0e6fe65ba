#include "core/understanding/analysis/QueryAnalysis.h"

#include <algorithm>

namespace mivora {

std::optional<AppEntry> QueryAnalysis::targetApp() const {
  const auto found = std::find_if(apps.begin(), apps.end(),
                                  [](const AppMention& mention) { return mention.isTarget; });
  if (found == apps.end()) return std::nullopt;
  return found->app;
}

std::optional<AppEntry> QueryAnalysis::sourceApp() const {
  const auto found = std::find_if(apps.begin(), apps.end(), [](const AppMention& mention) {
    return !mention.isTarget && !mention.isAnchor;
  });
  if (found == apps.end()) return std::nullopt;
  return found->app;
}

std::vector<AppEntry> QueryAnalysis::anchorApps() const {
  std::vector<AppEntry> anchors;
  for (const AppMention& mention : apps) {
    if (mention.isAnchor) anchors.push_back(mention.app);
  }
  return anchors;
}

}  // namespace mivora
