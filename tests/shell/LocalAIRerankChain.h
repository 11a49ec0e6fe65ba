#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/localai/LocalAIHealth.h"
#include "core/localai/SearchProfiler.h"
#include "core/localai/VizaBatchScheduler.h"
#include "core/localai/VizaCache.h"
#include "core/localai/VizaDecisionEngine.h"
#include "core/localai/VizaIntentReranker.h"
#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaRuntimeManager.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ManualMainLoop.h"
#include "core/shell/FollowUpPasses.h"
#include "core/shell/LocalAIHealthMonitor.h"
#include "core/shell/VizaLocalModelReranker.h"

namespace mivora::shelltest {

// The launcher's local-model rerank wired as the program wires it, from the follow-up passes
// down to the runtime manager and worker the test hands in: the real reranker, decision engine,
// batch scheduler and cache, and a health state whose check loads through that manager. The
// background work runs inline; the main loop is the test's manual one.
class LocalAIRerankChain {
 public:
  LocalAIRerankChain(ManualMainLoop& loop, std::shared_ptr<VizaWorkerProtocol> worker,
                     std::shared_ptr<VizaRuntimeManager> manager,
                     std::shared_ptr<UserSettings> settings)
      : loop_(loop), settings_(std::move(settings)) {
    auto engine = std::make_shared<VizaDecisionEngine>(VizaDecisionEngine::Services{
        .worker = worker,
        .runtimeManager = manager,
        .batchScheduler = std::make_shared<VizaBatchScheduler>(),
        .cache = std::make_shared<VizaCache>(128, 600, 512, 1200, clock_),
        .clock = clock_,
        .settings = settings_,
        .profiler = &profiler_});
    auto reranker = std::make_shared<VizaIntentReranker>(VizaIntentReranker::Services{
        .engine = std::move(engine),
        .retriever = CandidateRetriever(),
        .hybridRanker = HybridRanker(),
        .settings = settings_,
        .clock = clock_,
        .profiler = &profiler_,
        .planIntent = [](std::string_view, Date) {
          return SearchIntent(SearchIntent::Arguments{});
        }});
    LocalAIHealth::Checks checks;
    checks.isEnabled = [] { return true; };
    checks.isSupported = [] { return true; };
    checks.isInstalled = [] { return true; };
    checks.loadAndVerify = [manager, worker, settings = settings_] {
      return LocalAIHealth::loadAndVerify(*manager, *worker,
                                          VizaModelConfiguration::preferred(*settings));
    };
    health_ = LocalAIHealth::make(loop_, inlineRunner(), std::move(checks));
    passes_ = std::make_unique<FollowUpPasses>(environment(std::move(reranker)), host());
  }

  // What the program does 5 seconds after start-up, and the Settings page when it opens.
  LocalAIStatus check() {
    health_->refresh();
    loop_.runPending();
    return health_->status();
  }
  LocalAIStatus status() const { return health_->status(); }

  // Types `query` whose first paint shows `rows`; returns the status line once the local-model
  // rerank and the health check it may have started have ended.
  std::string search(std::string query, const std::vector<SearchCandidate>& rows) {
    FollowUpPasses::Inputs inputs;
    inputs.queryText = std::move(query);
    inputs.generation = ++generation_;
    inputs.context.referenceDate = clock_->now();
    inputs.resultList = rows;
    inputs.mergedList = rows;
    shown_ = rows;
    statusLine_ = resultsText();
    passes_->start(std::move(inputs));
    loop_.runPending();
    return statusLine_;
  }

 private:
  FollowUpPasses::Environment environment(std::shared_ptr<VizaIntentReranker> reranker) {
    FollowUpPasses::Environment environment;
    environment.mainLoop = &loop_;
    environment.runInBackground = inlineRunner();
    environment.clock = clock_;
    environment.settings = settings_;
    environment.rank = [](std::vector<SearchCandidate> rows, const SearchIntent&,
                          const SearchContext&, bool, std::stop_token) { return rows; };
    environment.choiceRecords = [] { return std::vector<ChoiceRecord>{}; };
    environment.health = std::make_shared<SharedLocalAIHealth>(health_);
    environment.reranker = std::make_shared<VizaLocalModelReranker>(std::move(reranker));
    return environment;
  }
  FollowUpPasses::Host host() {
    FollowUpPasses::Host host;
    host.searchGeneration = [this] { return generation_; };
    host.publishReordered = [this](std::vector<SearchCandidate> rows) { shown_ = std::move(rows); };
    host.setSearching = [](bool) {};
    host.resultsText = [this] { return resultsText(); };
    host.setStatusMessage = [this](std::string text) { statusLine_ = std::move(text); };
    host.setIntentLine = [](std::optional<std::string>) {};
    host.setActiveRerankSource = [](RerankSource) {};
    host.mark = [](std::string_view) {};
    host.finished = [] {};
    return host;
  }
  std::string resultsText() const { return std::to_string(shown_.size()) + " results"; }

  ManualMainLoop& loop_;
  std::shared_ptr<UserSettings> settings_;
  std::shared_ptr<const Clock> clock_ = std::make_shared<ManualClock>();
  SearchProfiler profiler_;
  std::shared_ptr<LocalAIHealth> health_;
  std::unique_ptr<FollowUpPasses> passes_;
  std::uint64_t generation_ = 0;
  std::vector<SearchCandidate> shown_;
  std::string statusLine_;
};

}  // namespace mivora::shelltest
