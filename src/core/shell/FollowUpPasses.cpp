#include "core/shell/FollowUpPasses.h"

#include <algorithm>

#include "core/contextual/ContextualMivoraCapability.h"
#include "core/model/MivoraDataStore.h"
#include "core/ranking/CandidateRetriever.h"
#include "core/ranking/SearchRanker.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/Text.h"
#include "core/shell/OpenWithResolver.h"
#include "core/understanding/planning/IntentDescription.h"

namespace mivora {

// Shared with the passes in flight, which may outlive the owner; touched on the main thread
// only, except `environment`, which is read-only.
struct FollowUpPasses::State {
  FollowUpPasses::Environment environment;
  FollowUpPasses::Host host;
  std::uint64_t rerankJob = 0;  // the current rerank task's number
  bool alive = true;
};

// One search's passes: what it was handed and the list the next pass starts from.
struct FollowUpPasses::Run : std::enable_shared_from_this<FollowUpPasses::Run> {
  std::shared_ptr<State> state;
  Inputs inputs;
  std::vector<SearchCandidate> working;

  bool isStale() const {
    return !state->alive || inputs.stop.stop_requested() ||
           state->host.searchGeneration() != inputs.generation;
  }
  void end() const {
    if (state->alive) state->host.finished();
  }
  void semanticPass();
  void contextualPass();
  void rerankPass();
};

namespace {

struct CapturedOptions {
  ContextSourceOptions options;

  static CapturedOptions capture(const UserSettings& settings) {
    return {contextSourceOptions(settings)};
  }

  bool matches(const UserSettings& settings) const {
    CapturedOptions now = capture(settings);
    return now.options.calendar == options.calendar && now.options.browser == options.browser &&
           now.options.files == options.files && now.options.activity == options.activity &&
           now.options.policy == options.policy;
  }
};

bool isDirectAnswer(const SearchCandidate& candidate) {
  const auto& types = CandidateRetriever::directAnswerTypes;
  return std::find(types.begin(), types.end(), candidate.type()) != types.end();
}

}  // namespace

FollowUpPasses::Environment FollowUpPasses::live(
    MainLoop& mainLoop, const SearchRanker& ranker,
    std::shared_ptr<ContextualSearchService> contextual,
    std::shared_ptr<LocalAIHealthMonitor> health, std::shared_ptr<LocalModelReranker> reranker,
    const ShellServices& services) {
  Environment environment;
  environment.mainLoop = &mainLoop;
  environment.runInBackground = sharedPoolRunner();
  environment.clock = services.clock;
  environment.settings = services.settings;
  environment.rank = [&ranker](std::vector<SearchCandidate> candidates, const SearchIntent& intent,
                               const SearchContext& context, bool includeSemantic,
                               std::stop_token stop) {
    return ranker.rank(std::move(candidates), intent, context, includeSemantic, stop);
  };
  environment.contextual = std::move(contextual);
  environment.choiceRecords = [store = services.store] { return store()->fetchChoiceRecords(); };
  environment.health = std::move(health);
  environment.reranker = std::move(reranker);
  return environment;
}

FollowUpPasses::FollowUpPasses(Environment environment, Host host)
    : state_(std::make_shared<State>(State{std::move(environment), std::move(host)})) {}

FollowUpPasses::~FollowUpPasses() {
  state_->alive = false;
  cancelRerank();
}

void FollowUpPasses::cancelRerank() { ++state_->rerankJob; }

void FollowUpPasses::start(Inputs inputs) {
  auto run = std::make_shared<Run>();
  run->state = state_;
  run->working = inputs.resultList;
  run->inputs = std::move(inputs);
  run->semanticPass();
}

void FollowUpPasses::Run::semanticPass() {
  if (!inputs.semanticPassAhead) {
    contextualPass();
    return;
  }
  auto self = shared_from_this();
  state->environment.runInBackground([self] {
    std::vector<SearchCandidate> ranked =
        self->state->environment.rank(self->inputs.mergedList, self->inputs.intent,
                                      self->inputs.context, /*includeSemantic=*/true,
                                      self->inputs.stop);
    ranked = OpenWithResolver::stamp(std::move(ranked), self->inputs.openWithApp);
    self->state->environment.mainLoop->post([self, ranked = std::move(ranked)]() mutable {
      if (self->isStale()) {
        self->end();
        return;
      }
      const Host& host = self->state->host;
      host.publishReordered(ranked);
      host.setSearching(false);
      host.setStatusMessage(host.resultsText());
      host.mark("semantic");
      self->working = std::move(ranked);
      self->contextualPass();
    });
  });
}

void FollowUpPasses::Run::contextualPass() {
  if (!inputs.contextual) {
    rerankPass();
    return;
  }
  auto captured = std::make_shared<CapturedOptions>(
      CapturedOptions::capture(*state->environment.settings));
  auto self = shared_from_this();
  state->environment.mainLoop->postAfter(kContextualPause, [self, captured] {
    if (self->isStale()) {
      self->end();
      return;
    }
    const Environment& environment = self->state->environment;
    bool wantsAnchor = !self->inputs.context.mivoraAnchor &&
                       !self->inputs.contextual->anchorTerms.empty() &&
                       environment.settings->learnFromChoices();
    Date now = environment.clock->now();
    environment.runInBackground([self, captured, wantsAnchor, now] {
      const Environment& environment = self->state->environment;
      const ContextualMivora& request = *self->inputs.contextual;
      std::optional<Date> anchor = self->inputs.context.mivoraAnchor;
      if (wantsAnchor) anchor = environment.contextual->anchor(request, environment.choiceRecords(), now);
      ContextSearchResult result =
          environment.contextual->enrich(request, self->working, anchor, captured->options, now,
                                         self->inputs.stop);
      environment.mainLoop->post([self, captured, result = std::move(result)]() mutable {
        if (self->isStale()) {
          self->end();
          return;
        }
        const Host& host = self->state->host;
        if (!captured->matches(*self->state->environment.settings)) {
          host.setIntentLine(std::string(kContextSettingsChanged));
          self->end();
          return;
        }
        host.publishReordered(result.candidates);
        host.mark("context");
        // An empty notice would show an empty line; the intent's description stands in. A
        // notice that names a source left off and where to turn it on is shown as it is: the
        // results alone would not say that the source was never asked.
        if (result.notice.empty()) {
          host.setIntentLine(IntentDescription::text(self->inputs.contextual->intent));
        } else {
          host.setIntentLine(result.notice);
        }
        host.setStatusMessage(host.resultsText());
        self->working = std::move(result.candidates);
        self->rerankPass();
      });
    });
  });
}

void FollowUpPasses::Run::rerankPass() {
  const Environment& environment = state->environment;
  const Host& host = state->host;
  if (!environment.settings->vizaAssistanceEnabled() || working.size() < 2) {
    end();
    return;
  }
  LocalAIStatus status = environment.health->status();
  if (status.state == LocalAIStatus::State::notWorking) {
    host.setStatusMessage(host.resultsText() + std::string(kLocalAIBrokenSuffix));
  }
  if (status.state != LocalAIStatus::State::working) {
    end();
    return;
  }
  std::optional<std::string> keepFirst;
  if (SearchRanker::isHighConfidence(working, kKeepFirstConfidence, kKeepFirstMargin) ||
      isDirectAnswer(working.front())) {
    keepFirst = working.front().id();
  }
  std::uint64_t job = ++state->rerankJob;
  std::shared_ptr<State> shared = state;
  auto isCurrent = [shared, job, generation = inputs.generation] {
    return shared->alive && shared->rerankJob == job &&
           shared->host.searchGeneration() == generation;
  };
  WorkHolds::Hold settling = host.holdSettling ? host.holdSettling() : nullptr;
  // The task outlives the search call: it holds its own copies, not the run.
  environment.runInBackground([shared, isCurrent, keepFirst, settling, query = inputs.queryText,
                               intent = inputs.intent, list = working,
                               context = inputs.context] {
    std::optional<RerankResult> result;
    try {
      result = shared->environment.reranker->rerank(query, intent, list, context);
    } catch (...) {
      // The list stays as it was.
      FailureReport::shared().note("follow-up passes", "reranking threw");
    }
    // The hold goes with the job that applies the order, once it has run.
    shared->environment.mainLoop->post([shared, isCurrent, keepFirst, settling,
                                        result = std::move(result)]() mutable {
      if (!isCurrent()) return;
      const Host& host = shared->host;
      if (result && result->source == RerankSource::viza) {
        host.publishReordered(keeping(std::move(result->candidates), keepFirst));
        host.setActiveRerankSource(RerankSource::viza);
        host.setStatusMessage(host.resultsText() + std::string(kRankedByLocalAISuffix));
        host.mark("localAI");
        return;
      }
      if (result && !castsDoubtOnHealth(result->localReason)) return;
      LocalAIHealthMonitor& health = *shared->environment.health;
      if (health.status().state == LocalAIStatus::State::working) {
        health.setStatus(LocalAIStatus::notWorking(std::string(kStoppedWhileSearching)));
      }
      health.refresh();
    });
  });
  end();
}

std::vector<SearchCandidate> FollowUpPasses::keeping(std::vector<SearchCandidate> candidates,
                                                     const std::optional<std::string>& firstId) {
  if (!firstId) return candidates;
  auto found = std::find_if(candidates.begin(), candidates.end(),
                            [&](const SearchCandidate& c) { return c.id() == *firstId; });
  if (found == candidates.end() || found == candidates.begin()) return candidates;
  std::rotate(candidates.begin(), found, found + 1);
  return candidates;
}

int FollowUpPasses::selectionAfterRepublish(const std::vector<SearchCandidate>& oldRows,
                                            int selectedIndex,
                                            const std::vector<SearchCandidate>& newRows) {
  if (selectedIndex < 1 || selectedIndex >= static_cast<int>(oldRows.size())) return 0;
  const std::string& id = oldRows[static_cast<std::size_t>(selectedIndex)].id();
  for (std::size_t index = 0; index < newRows.size(); ++index) {
    if (newRows[index].id() == id) return static_cast<int>(index);
  }
  return 0;
}

bool FollowUpPasses::castsDoubtOnHealth(LocalRerankReason reason) {
  switch (reason) {
    case LocalRerankReason::off:
    case LocalRerankReason::smallPool:
    case LocalRerankReason::lowScore:
    // The runtime's own choice (memory pressure, or a reload not yet due after the worker
    // ended); a check would reload the model.
    case LocalRerankReason::paused:
      return false;
    case LocalRerankReason::none:  // a local order without a reason is not explained
    case LocalRerankReason::scoringFailed:
    case LocalRerankReason::notModelBacked:
      return true;
  }
  return true;
}

}  // namespace mivora
