#include <chrono>
#include <optional>
#include <string_view>

#include "core/runtime/Text.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/StatusText.h"
#include "core/understanding/analysis/AtFilter.h"
#include "core/understanding/planning/IntentDescription.h"

namespace mivora {
namespace {

// A burst of keystrokes within this quiet period searches only once, for its last text.
constexpr std::chrono::milliseconds kSearchDebounce{15};
// The spinner's last resort: a search still running this long after its change stops it.
constexpr std::chrono::milliseconds kSearchWatchdog{3000};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where the "@" token at the end of the text starts: an "@" followed only by ASCII letters up
// to the end.
std::optional<std::size_t> atTokenStart(std::string_view text) {
  std::size_t position = text.size();
  while (position > 0 && isAsciiLetter(text[position - 1])) --position;
  if (position == 0 || text[position - 1] != '@') return std::nullopt;
  return position - 1;
}

std::string asciiLowercased(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

void LauncherViewModel::queryDidChange() {
  updatePanelHeight();
  if (isRenaming_) return;
  if (!actionsMenuItems_.empty()) closeActionsMenu();
  updateAtFilterSuggestions();
  handleQueryChange();
}

void LauncherViewModel::handleQueryChange() {
  if (searchTask) searchTask->cancel();
  if (rerankTask) rerankTask->cancel();
  const std::uint64_t generation = ++searchGeneration_;  // wraps at the top of its range
  std::string text = text::trimmedWhitespace(query_);
  if (text.empty()) {
    if (selectedIndex_ != 0) setSelectedIndex(0);
    if (isSearching_) setIsSearching(false);
    if (detectedIntentDescription_) setDetectedIntentDescription(std::nullopt);
    showSuggestions();
    return;
  }
  if (!isSearching_) setIsSearching(true);
  if (statusMessage_ != kSearchingStatus) setStatusMessage(std::string(kSearchingStatus));
  startSearchTask(generation, std::move(text));
  startWatchdog(generation);
}

void LauncherViewModel::startSearchTask(std::uint64_t generation, std::string text) {
  auto task = std::make_shared<TaskHandle>();
  searchTask = task;
  std::weak_ptr<int> life = life_;
  services_.mainLoop->postAfter(kSearchDebounce, [this, life, task, generation,
                                                  text = std::move(text)]() mutable {
    if (life.expired()) return;
    if (task->isCancelled()) {
      // Stopped without a newer query replacing it (a rename starting, say).
      if (generation == searchGeneration_) setIsSearching(false);
      return;
    }
    performSearch(std::move(text), generation, std::nullopt, task);
  });
}

void LauncherViewModel::startWatchdog(std::uint64_t generation) {
  std::weak_ptr<int> life = life_;
  services_.mainLoop->postAfter(kSearchWatchdog, [this, life, generation] {
    if (life.expired()) return;
    if (generation != searchGeneration_ || !isSearching_) return;
    setIsSearching(false);
    setStatusMessage(StatusText::results(candidates_.size()));
  });
}

void LauncherViewModel::updateAtFilterSuggestions() {
  std::vector<AtFilterOption> options;
  if (const auto start = atTokenStart(query_)) {
    const std::string prefix = asciiLowercased(std::string_view(query_).substr(*start + 1));
    for (const AtFilterOption& option : AtFilter::options()) {
      if (option.trigger.starts_with(prefix)) options.push_back(option);
    }
  }
  if (options != atFilterSuggestions_) setAtFilterSuggestions(std::move(options));
}

void LauncherViewModel::applyAtFilter(const AtFilterOption& option) {
  const auto start = atTokenStart(query_);
  if (!start) return;
  setQuery(query_.substr(0, *start) + "@" + option.trigger + " ");
}

void LauncherViewModel::updateIntentDescription(const SearchIntent& intent) {
  std::optional<std::string> description = IntentDescription::text(intent);
  if (description == detectedIntentDescription_) return;
  setDetectedIntentDescription(std::move(description));
}

}  // namespace mivora
