#include "core/shell/SearchDriver.h"

#include <chrono>
#include <utility>

#include "core/runtime/Clock.h"
#include "core/runtime/Text.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/SearchRun.h"
#include "core/shell/StatusText.h"

// The driver's own state: the generations, the tasks a newer search cancels, the end of a
// search and the stage timings. The search road itself is in SearchDriverRoads.cpp (plan and
// special roads), SearchDriverRetrieval.cpp (context, fan-out, merge and rank) and
// SearchDriverPaint.cpp (the paint and the rows pinned above the ranked ones).

namespace mivora {
namespace {

// A burst of keystrokes within this quiet period searches only once, for its last text.
constexpr std::chrono::milliseconds kSearchDebounce{15};
// The spinner's last resort: a search still running this long after its change stops it.
constexpr std::chrono::milliseconds kSearchWatchdog{3000};

}  // namespace

SearchDriver::SearchDriver(LauncherViewModel& model)
    : model_(model),
      stageStart_(model.services().clock->now()),
      lateSteps_(model.services().mainLoop, [this](std::uint64_t) { tellIfSettled(); }) {}

const LauncherServices& SearchDriver::services() const { return model_.services(); }

SearchDriver::~SearchDriver() {
  for (const Task* task : {&searchTask_, &rerankTask_, &planTask_}) {
    if (*task) (*task)->cancel();
  }
}

// --- Starting and stopping searches ---

void SearchDriver::handleQueryChange() {
  const std::uint64_t generation = beginGeneration();
  std::string text = text::trimmedWhitespace(model_.query());
  if (text.empty()) {
    if (model_.selectedIndex() != 0) model_.setSelectedIndex(0);
    if (model_.isSearching()) model_.setIsSearching(false);
    if (model_.detectedIntentDescription()) model_.setDetectedIntentDescription(std::nullopt);
    model_.showSuggestions();
    // The empty query's search ends here; the suggestions it builds are its late step.
    endedGeneration_ = generation;
    tellIfSettled();
    return;
  }
  if (!model_.isSearching()) model_.setIsSearching(true);
  if (model_.statusMessage() != LauncherViewModel::kSearchingStatus) {
    model_.setStatusMessage(std::string(LauncherViewModel::kSearchingStatus));
  }
  startSearchTask(generation, std::move(text));
  startWatchdog(generation);
}

void SearchDriver::cancelSearch() {
  if (searchTask_) searchTask_->cancel();
  if (rerankTask_) rerankTask_->cancel();
}

std::uint64_t SearchDriver::beginGeneration() {
  cancelSearch();
  return ++generation_;  // wraps at the top of its range
}

SearchDriver::Task SearchDriver::startTask() {
  searchTask_ = std::make_shared<TaskHandle>();
  return searchTask_;
}

void SearchDriver::startSearchTask(std::uint64_t generation, std::string text) {
  Task task = startTask();
  model_.postToMainAfter(kSearchDebounce, [this, task, generation,
                                           text = std::move(text)]() mutable {
    if (task->isCancelled()) {
      // Stopped without a newer query replacing it (a rename starting, say).
      if (generation == generation_) model_.setIsSearching(false);
      return;
    }
    performSearch(std::move(text), generation, std::nullopt, task);
  });
}

void SearchDriver::startWatchdog(std::uint64_t generation) {
  model_.postToMainAfter(kSearchWatchdog, [this, generation] {
    if (generation != generation_ || !model_.isSearching()) return;
    model_.setIsSearching(false);
    model_.setStatusMessage(StatusText::results(model_.candidates().size()));
  });
}

bool SearchDriver::isStale(std::uint64_t generation, const Task& task) const {
  return (task && task->isCancelled()) || generation != generation_;
}

bool SearchDriver::stopIfStale(const Run& run) {
  if (!isStale(run->generation, run->task)) return false;
  endSearch(run);
  return true;
}

void SearchDriver::endSearch(const Run& run) {
  if (run->generation == generation_) endedGeneration_ = run->generation;
  if (run->generation == generation_ && model_.isSearching()) model_.setIsSearching(false);
  if (model_.onSearchEnded) model_.onSearchEnded(run->generation);
  if (run->generation == generation_) tellIfSettled();
}

void SearchDriver::tellIfSettled() {
  if (isSettled() && model_.onSearchSettled) model_.onSearchSettled(generation_);
}

SearchDriver::Candidates SearchDriver::stamp(Candidates list,
                                             const std::optional<Url>& appUrl) const {
  if (!model_.hooks.stampOpenWithApp) return list;
  return model_.hooks.stampOpenWithApp(std::move(list), appUrl);
}

// --- Stage timings ---

void SearchDriver::beginStages(Date now) {
  stageStart_ = now;
  debugStages_.clear();
}

void SearchDriver::mark(const std::string& stage) {
  const auto elapsed = services().clock->now() - stageStart_;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  debugStages_.push_back(Stage{stage, static_cast<std::int64_t>(ms)});
}

}  // namespace mivora
