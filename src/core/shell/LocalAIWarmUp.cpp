#include "core/shell/LocalAIWarmUp.h"

#include "core/files/FileCandidateProvider.h"
#include "core/sources/ApplicationCandidateProvider.h"

namespace mivora {
namespace {

constexpr int kRecentFileCount = 150;

}  // namespace

VizaIntentReranker::WarmUpSources liveWarmUpSources() {
  VizaIntentReranker::WarmUpSources sources;
  sources.applications = [] {
    SearchIntent::Arguments everything;
    everything.action = SearchAction::open;
    everything.confidence = 1;
    return ApplicationCandidateProvider::shared()->fetchCandidates(SearchIntent(everything));
  };
  sources.recentFiles = [](int limit) {
    return FileCandidateProvider::shared().recentFiles(limit);
  };
  return sources;
}

void warmUpLocalModel() {
  VizaIntentReranker::shared().prepareForSearch(kRecentFileCount, liveWarmUpSources());
}

}  // namespace mivora
