#include "core/shell/CodeAndMailAnswers.h"

#include <algorithm>

#include "core/files/FileCandidateProvider.h"
#include "core/understanding/planning/RuleBasedPlanner.h"

namespace mivora {

// Shared with the work in flight, which may outlive the owner; `refinement` and `alive` are
// touched on the main thread only, `environment` and `host` are read-only.
struct CodeAndMailAnswers::State {
  CodeAndMailAnswers::Environment environment;
  CodeAndMailAnswers::Host host;
  std::uint64_t refinement = 0;  // the current refinement's number
  bool alive = true;
};

// What one refinement holds from the search that started it.
struct CodeAndMailAnswers::Refinement {
  std::uint64_t number = 0;
  std::string queryText;
  QueryPlan rules;
  SearchIntent intent{SearchIntent::Arguments{}};
  std::uint64_t generation = 0;
  WorkHolds::Hold settling;  // goes with the last job of the refinement

  // Main thread.
  bool isCurrent(const State& state) const {
    return state.alive && state.refinement == number &&
           state.host.searchGeneration() == generation;
  }
};

namespace {

std::optional<PlanAnswer> mailAnswer(const CodeAndMailAnswers::Environment& environment,
                                     const QueryPlan& plan, const SearchIntent& intent) {
  if (!environment.settings->mailEnabled()) return std::nullopt;
  std::vector<SearchCandidate> saved;
  if (!plan.people.empty() && environment.savedFiles) {
    saved = environment.savedFiles(plan.people, CodeAndMailAnswers::kSavedFilesLimit);
  }
  return environment.intelligence->mailAnswer(plan, intent, saved);
}

std::optional<PlanAnswer> codeAnswer(const CodeAndMailAnswers::Environment& environment,
                                     const QueryPlan& plan, const SearchIntent& intent) {
  if (!environment.settings->filesEnabled()) return std::nullopt;
  std::shared_ptr<MivoraStore> store = environment.indexStore ? environment.indexStore() : nullptr;
  return environment.intelligence->codeAnswer(plan, intent.keywords, store);
}

std::optional<PlanAnswer> answerWith(const CodeAndMailAnswers::Environment& environment,
                                     const QueryPlan& plan, const SearchIntent& intent) {
  switch (plan.source) {
    case QueryPlan::Source::mail:
      return mailAnswer(environment, plan, intent);
    case QueryPlan::Source::code:
      return codeAnswer(environment, plan, intent);
    case QueryPlan::Source::messages:
    case QueryPlan::Source::files:
    case QueryPlan::Source::any:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

CodeAndMailAnswers::Environment CodeAndMailAnswers::live(
    MainLoop& mainLoop, std::shared_ptr<CodeMailIntelligence> intelligence,
    const ShellServices& services) {
  Environment environment;
  environment.mainLoop = &mainLoop;
  environment.runInBackground = sharedPoolRunner();
  environment.intelligence = std::move(intelligence);
  environment.settings = services.settings;
  environment.savedFiles = [files = services.files](const std::vector<std::string>& people,
                                                    int limit) {
    return files().files(people, limit);
  };
  environment.indexStore = [files = services.files] { return files().indexStore(); };
  return environment;
}

CodeAndMailAnswers::CodeAndMailAnswers(Environment environment, Host host)
    : state_(std::make_shared<State>(State{std::move(environment), std::move(host)})) {}

CodeAndMailAnswers::~CodeAndMailAnswers() { state_->alive = false; }

bool CodeAndMailAnswers::isPermissionPrompt(const PlanAnswer& answer) {
  return std::all_of(answer.candidates.begin(), answer.candidates.end(),
                     [](const SearchCandidate& candidate) {
                       return candidate.type() == SearchCandidateType::systemToggle;
                     });
}

std::optional<PlanAnswer> CodeAndMailAnswers::answer(const QueryPlan& plan,
                                                     const SearchIntent& intent) const {
  return answerWith(state_->environment, plan, intent);
}

void CodeAndMailAnswers::show(const PlanAnswer& answer, bool /*viaModel*/) {
  showAlone(state_->host, answer);
}

void CodeAndMailAnswers::showAlone(const Host& host, const PlanAnswer& answer) {
  host.setCandidates(answer.candidates);
  host.setSelectedIndex(0);
  host.setSearching(false);
  host.setActiveRerankSource(RerankSource::local);
  host.setStatusMessage(answer.summary);
}

void CodeAndMailAnswers::refine(const std::string& queryText, const QueryPlan& rules,
                                const SearchIntent& intent, std::uint64_t generation) {
  const std::uint64_t number = ++state_->refinement;
  const Environment& environment = state_->environment;
  if (!environment.intelligence->canRefinePlans() || !rules.isSpecialised() ||
      RuleBasedPlanner::words(queryText).size() < kMinimumRefinementWords) {
    return;
  }
  WorkHolds::Hold settling = state_->host.holdSettling ? state_->host.holdSettling() : nullptr;
  auto refinement = std::make_shared<const Refinement>(
      Refinement{number, queryText, rules, intent, generation, std::move(settling)});
  std::shared_ptr<State> state = state_;
  environment.mainLoop->postAfter(kRefinementDelay, [state, refinement] {
    if (refinement->isCurrent(*state)) askPlanner(state, refinement);
  });
}

void CodeAndMailAnswers::askPlanner(const std::shared_ptr<State>& state,
                                    const std::shared_ptr<const Refinement>& refinement) {
  state->environment.runInBackground([state, refinement] {
    std::optional<QueryPlan> refined =
        state->environment.intelligence->refinedPlan(refinement->queryText, refinement->rules);
    if (!refined || *refined == refinement->rules) return;
    state->environment.mainLoop->post([state, refinement, refined = std::move(*refined)] {
      if (refinement->isCurrent(*state)) answerRefinedPlan(state, refinement, refined);
    });
  });
}

void CodeAndMailAnswers::answerRefinedPlan(const std::shared_ptr<State>& state,
                                           const std::shared_ptr<const Refinement>& refinement,
                                           QueryPlan refined) {
  state->environment.runInBackground([state, refinement, refined = std::move(refined)] {
    std::optional<PlanAnswer> found = answerWith(state->environment, refined, refinement->intent);
    if (!found) return;
    state->environment.mainLoop->post([state, refinement, found = std::move(*found)] {
      if (refinement->isCurrent(*state)) showAlone(state->host, found);
    });
  });
}

}  // namespace mivora
