#include "core/shell/LauncherFollowUps.h"

#include <memory>
#include <utility>

#include "core/shell/StatusText.h"

namespace mivora {
namespace {

FollowUpPasses::Host hostFor(LauncherViewModel& viewModel, std::function<void()> searchEnded) {
  FollowUpPasses::Host host;
  host.searchGeneration = [&viewModel] { return viewModel.searchGeneration(); };
  host.publishReordered = [&viewModel](std::vector<SearchCandidate> list) {
    viewModel.searchDriver().publishReordered(std::move(list));
  };
  host.setSearching = [&viewModel](bool on) { viewModel.setIsSearching(on); };
  host.resultsText = [&viewModel] { return StatusText::results(viewModel.candidates().size()); };
  host.setStatusMessage = [&viewModel](std::string text) {
    viewModel.setStatusMessage(std::move(text));
  };
  host.setIntentLine = [&viewModel](std::optional<std::string> line) {
    viewModel.setDetectedIntentDescription(std::move(line));
  };
  host.setActiveRerankSource = [&viewModel](RerankSource source) {
    viewModel.setActiveRerankSource(source);
  };
  host.mark = [&viewModel](std::string_view stage) {
    viewModel.searchDriver().mark(std::string(stage));
  };
  host.finished = std::move(searchEnded);
  host.holdSettling = [&viewModel] { return viewModel.searchDriver().holdSettling(); };
  return host;
}

FollowUpPasses::Inputs inputsOf(LauncherViewModel::SearchHandOver handOver) {
  FollowUpPasses::Inputs inputs;
  inputs.queryText = std::move(handOver.queryText);
  inputs.generation = handOver.generation;
  inputs.intent = std::move(handOver.intent);
  inputs.context = std::move(handOver.context);
  inputs.contextual = std::move(handOver.contextual);
  inputs.semanticPassAhead = handOver.semanticPassAhead;
  inputs.mergedList = std::move(handOver.merged);
  inputs.resultList = std::move(handOver.resultList);
  inputs.openWithApp = std::move(handOver.openWithApp);
  if (handOver.task) inputs.stop = handOver.task->stop.get_token();
  return inputs;
}

}  // namespace

void connectFollowUpPasses(LauncherViewModel& viewModel, FollowUpPasses::Environment environment) {
  // One set of passes per search, so that each ends its own search call. A newer paint drops
  // the older passes, whose search is stale by then; their rerank would publish nothing.
  auto current = std::make_shared<std::unique_ptr<FollowUpPasses>>();
  viewModel.hooks.runFollowUpPasses = [environment = std::move(environment), current](
                                          LauncherViewModel& model,
                                          LauncherViewModel::SearchHandOver handOver,
                                          std::function<void()> done) {
    *current = std::make_unique<FollowUpPasses>(environment, hostFor(model, std::move(done)));
    (*current)->start(inputsOf(std::move(handOver)));
  };
}

}  // namespace mivora
