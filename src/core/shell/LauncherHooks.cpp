#include "core/shell/LauncherHooks.h"

#include <memory>
#include <utility>

#include "core/runtime/Text.h"
#include "core/shell/CodeAndMailAnswers.h"
#include "core/shell/ContextualSearchService.h"
#include "core/shell/EmptyQuerySuggestions.h"
#include "core/shell/LauncherFollowUps.h"
#include "core/shell/LiveCodeMailIntelligence.h"
#include "core/shell/LocalAIHealthMonitor.h"
#include "core/shell/LocalModelReranker.h"
#include "core/shell/OpenWithResolver.h"
#include "core/shell/PreviewScheduler.h"
#include "core/shell/ProviderApplicationSource.h"
#include "core/shell/VizaLocalModelReranker.h"

namespace mivora {
namespace {

void connectPreview(LauncherViewModel& viewModel, MainLoop& mainLoop,
                    const ShellServices& services) {
  PreviewScheduler::Callbacks callbacks;
  callbacks.setContent = [&viewModel](std::optional<PreviewContent> content) {
    viewModel.setPreviewContent(std::move(content));
  };
  callbacks.setThumbnail = [&viewModel](std::optional<ThumbnailImage> thumbnail) {
    viewModel.setPreviewThumbnail(std::move(thumbnail));
  };
  auto scheduler = std::make_shared<PreviewScheduler>(PreviewScheduler::live(mainLoop, services),
                                                      std::move(callbacks));
  viewModel.hooks.schedulePreview = [scheduler](LauncherViewModel& model) {
    if (!model.previewVisible()) scheduler->cancel();
    scheduler->schedule(model.previewVisible(), model.selectedCandidate(),
                        model.searchDriver().lastKeywords());
  };
}

void connectSuggestions(LauncherViewModel& viewModel, MainLoop& mainLoop,
                        std::shared_ptr<const ApplicationSource> applications,
                        const ShellServices& services) {
  EmptyQuerySuggestions::Host host;
  host.candidateIds = [&viewModel] {
    std::vector<std::string> ids;
    for (const SearchCandidate& candidate : viewModel.candidates()) ids.push_back(candidate.id());
    return ids;
  };
  host.setCandidates = [&viewModel](std::vector<SearchCandidate> rows) {
    viewModel.setCandidates(std::move(rows));
  };
  host.selectFirstRow = [&viewModel] { viewModel.setSelectedIndex(0); };
  host.statusMessage = [&viewModel] { return viewModel.statusMessage(); };
  host.setStatusMessage = [&viewModel](std::string text) {
    viewModel.setStatusMessage(std::move(text));
  };
  host.searchGeneration = [&viewModel] { return viewModel.searchGeneration(); };
  host.queryIsEmpty = [&viewModel] { return text::trimmedWhitespace(viewModel.query()).empty(); };
  host.holdSettling = [&viewModel] { return viewModel.searchDriver().holdSettling(); };

  EmptyQuerySuggestions::Environment environment;
  environment.mainLoop = &mainLoop;
  environment.runInBackground = viewModel.services().runInBackground;
  environment.clock = viewModel.services().clock;
  environment.sources = EmptyQuerySuggestions::live(std::move(applications), services,
                                                    viewModel.services().fileForPath);
  auto suggestions =
      std::make_shared<EmptyQuerySuggestions>(std::move(environment), std::move(host));
  viewModel.hooks.showSuggestions = [suggestions](LauncherViewModel&) { suggestions->show(); };
}

void connectCodeAndMail(LauncherViewModel& viewModel, MainLoop& mainLoop,
                        const ShellServices& services) {
  CodeAndMailAnswers::Host host;
  host.searchGeneration = [&viewModel] { return viewModel.searchGeneration(); };
  host.setCandidates = [&viewModel](std::vector<SearchCandidate> rows) {
    viewModel.setCandidates(std::move(rows));
  };
  host.setSelectedIndex = [&viewModel](int index) { viewModel.setSelectedIndex(index); };
  host.setSearching = [&viewModel](bool on) { viewModel.setIsSearching(on); };
  host.setActiveRerankSource = [&viewModel](RerankSource source) {
    viewModel.setActiveRerankSource(source);
  };
  host.setStatusMessage = [&viewModel](std::string text) {
    viewModel.setStatusMessage(std::move(text));
  };
  host.holdSettling = [&viewModel] { return viewModel.searchDriver().holdSettling(); };
  auto answers = std::make_shared<CodeAndMailAnswers>(
      CodeAndMailAnswers::live(
          mainLoop, std::make_shared<LiveCodeMailIntelligence>(services.mail, services.planner),
          services),
      std::move(host));
  viewModel.hooks.planAnswer = [answers](const QueryPlan& rules, const SearchIntent& intent) {
    return answers->answer(rules, intent);
  };
  viewModel.hooks.showPlanAnswer = [answers](LauncherViewModel&, const PlanAnswer& answer,
                                             bool viaModel) { answers->show(answer, viaModel); };
  viewModel.hooks.refinePlan = [answers](LauncherViewModel&, std::string query, QueryPlan rules,
                                         SearchIntent intent, std::uint64_t generation) {
    answers->refine(query, rules, intent, generation);
  };
}

void connectOpenWith(LauncherViewModel& viewModel,
                     std::shared_ptr<const ApplicationSource> applications) {
  auto resolver = std::make_shared<OpenWithResolver>(std::move(applications));
  viewModel.hooks.resolveOpenWithApp = [resolver](const std::string& name) {
    return resolver->resolve(name);
  };
  viewModel.hooks.stampOpenWithApp = [](LauncherServices::Candidates candidates,
                                        const std::optional<Url>& appUrl) {
    return OpenWithResolver::stamp(std::move(candidates), appUrl);
  };
}

}  // namespace

void connectLiveHooks(LauncherViewModel& viewModel, MainLoop& mainLoop,
                      std::shared_ptr<ContextualSearchService> contextual,
                      const ShellServices& services) {
  const auto applications = std::make_shared<ProviderApplicationSource>(services.applications());
  auto health = std::make_shared<SharedLocalAIHealth>(services.localAIHealth(mainLoop));
  auto reranker = std::make_shared<VizaLocalModelReranker>(services.intentReranker());
  connectFollowUpPasses(viewModel, FollowUpPasses::live(mainLoop, viewModel.searchRanker(),
                                                        std::move(contextual), std::move(health),
                                                        std::move(reranker), services));
  connectPreview(viewModel, mainLoop, services);
  connectSuggestions(viewModel, mainLoop, applications, services);
  connectCodeAndMail(viewModel, mainLoop, services);
  connectOpenWith(viewModel, applications);
}

}  // namespace mivora
