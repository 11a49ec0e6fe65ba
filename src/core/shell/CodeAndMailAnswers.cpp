#include "core/shell/CodeAndMailAnswers.h"

#include <algorithm>

#include "core/files/FileCandidateProvider.h"
#include "core/understanding/QueryPlanner.h"
#include "core/understanding/RuleBasedPlanner.h"

namespace mivora {

// Shared with the work in flight; `refinement` is touched on the main thread only.
struct CodeAndMailAnswers::State {
  CodeAndMailAnswers::Environment environment;
  CodeAndMailAnswers::Host host;
  std::uint64_t refinement = 0;  // the current refinement's number
  bool alive = true;             // main thread; false once the owner is gone

  bool isCurrent(std::uint64_t job, std::uint64_t generation) const {
    return alive && refinement == job && host.searchGeneration() == generation;
  }
};

namespace {

std::optional<PlanAnswer> answerWith(const CodeAndMailAnswers::Environment& environment,
                                     const QueryPlan& plan, const SearchIntent& intent) {
  switch (plan.source) {
    case QueryPlan::Source::mail: {
      if (!environment.settings->mailEnabled()) return std::nullopt;
      std::vector<SearchCandidate> saved;
      if (!plan.people.empty() && environment.savedFiles) {
        saved = environment.savedFiles(plan.people, CodeAndMailAnswers::kSavedFilesLimit);
      }
      return environment.intelligence->mailAnswer(plan, intent, saved);
    }
    case QueryPlan::Source::code: {
      if (!environment.settings->filesEnabled()) return std::nullopt;
      std::shared_ptr<MivoraStore> store =
          environment.indexStore ? environment.indexStore() : nullptr;
      return environment.intelligence->codeAnswer(plan, intent.keywords, store);
    }
    case QueryPlan::Source::messages:
    case QueryPlan::Source::files:
    case QueryPlan::Source::any:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

CodeAndMailAnswers::Environment CodeAndMailAnswers::live(
    MainLoop& mainLoop, std::shared_ptr<CodeMailIntelligence> intelligence) {
  Environment environment;
  environment.mainLoop = &mainLoop;
  environment.runInBackground = sharedPoolRunner();
  environment.intelligence = std::move(intelligence);
  environment.settings = UserSettings::shared();
  environment.savedFiles = [](const std::vector<std::string>& people, int limit) {
    return FileCandidateProvider::shared().files(people, limit);
  };
  environment.indexStore = [] { return FileCandidateProvider::shared().indexStore(); };
  environment.knownPeople = [] { return QueryPlanner::shared().knownPeopleSnapshot(); };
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

QueryPlan CodeAndMailAnswers::rulePlan(Route route, const std::string& rawQuery) const {
  RuleBasedPlanner planner;
  if (state_->environment.knownPeople) planner.knownPeople = state_->environment.knownPeople();
  return planner.plan(rawQuery,
                      route == Route::code ? QueryPlan::Source::code : QueryPlan::Source::mail);
}

std::optional<PlanAnswer> CodeAndMailAnswers::answer(const QueryPlan& plan,
                                                     const SearchIntent& intent) const {
  return answerWith(state_->environment, plan, intent);
}

void CodeAndMailAnswers::run(Request request, std::function<void(RoadResult)> done) {
  QueryPlan rules = rulePlan(request.route, request.rawQuery);
  std::shared_ptr<State> state = state_;
  state->environment.runInBackground([this, state, request = std::move(request), rules,
                                      done = std::move(done)]() mutable {
    std::optional<PlanAnswer> found = answerWith(state->environment, rules, request.intent);
    state->environment.mainLoop->post([this, state, request = std::move(request), rules,
                                       found = std::move(found), done = std::move(done)] {
      if (!state->alive) return;
      RoadResult result;
      if (found && state->host.searchGeneration() != request.generation) {
        result.outcome = Outcome::stale;
        done(std::move(result));
        return;
      }
      if (!found) {
        result.outcome = Outcome::noAnswer;
      } else if (isPermissionPrompt(*found)) {
        result.outcome = Outcome::pinned;
        result.pinned = found->candidates;
      } else {
        state->host.showAnswer(*found, /*viaModel=*/false);
        result.outcome = Outcome::shownAlone;
      }
      refine(request.queryText, rules, request.intent, request.generation);
      done(std::move(result));
    });
  });
}

void CodeAndMailAnswers::refine(const std::string& queryText, const QueryPlan& rules,
                                const SearchIntent& intent, std::uint64_t generation) {
  std::uint64_t job = ++state_->refinement;
  const Environment& environment = state_->environment;
  if (!environment.intelligence->canRefinePlans() || !rules.isSpecialised() ||
      RuleBasedPlanner::words(queryText).size() < kMinimumRefinementWords) {
    return;
  }
  std::shared_ptr<State> state = state_;
  environment.mainLoop->postAfter(kRefinementDelay, [state, job, queryText, rules, intent,
                                                     generation] {
    if (!state->isCurrent(job, generation)) return;
    continueRefinement(state, job, queryText, rules, intent, generation);
  });
}

void CodeAndMailAnswers::continueRefinement(const std::shared_ptr<State>& state,
                                            std::uint64_t job, std::string queryText,
                                            QueryPlan rules, SearchIntent intent,
                                            std::uint64_t generation) {
  state->environment.runInBackground([state, job, queryText = std::move(queryText),
                                      rules = std::move(rules), intent = std::move(intent),
                                      generation] {
    std::optional<QueryPlan> refined =
        state->environment.intelligence->refinedPlan(queryText, rules);
    if (!refined || *refined == rules) return;
    state->environment.mainLoop->post([state, job, refined = std::move(*refined), intent,
                                       generation] {
      if (!state->isCurrent(job, generation)) return;
      state->environment.runInBackground([state, job, refined, intent, generation] {
        std::optional<PlanAnswer> found = answerWith(state->environment, refined, intent);
        if (!found) return;
        state->environment.mainLoop->post([state, job, found = std::move(*found), generation] {
          if (state->isCurrent(job, generation)) state->host.showAnswer(found, /*viaModel=*/true);
        });
      });
    });
  });
}

}  // namespace mivora
