#include "platform/linux/WatchBudget.h"

#include <algorithm>
#include <utility>

#include "core/runtime/FailureReport.h"

namespace mivora {

WatchBudget::WatchBudget(std::optional<std::size_t> limit) : limit_(limit) {}

std::shared_ptr<WatchBudget> WatchBudget::processWide() {
  static const auto* budget = new std::shared_ptr<WatchBudget>(std::make_shared<WatchBudget>());
  return *budget;
}

void WatchBudget::setLimit(std::optional<std::size_t> limit) {
  std::vector<std::function<void()>> wakes;
  {
    std::lock_guard lock(mutex_);
    limit_ = limit;
    for (const Share* share : shares_) wakes.push_back(share->wake_);
  }
  for (const auto& wake : wakes) wake();
}

std::unique_ptr<WatchBudget::Share> WatchBudget::join(const std::shared_ptr<WatchBudget>& budget,
                                                      WatchPrecedence precedence, std::string name,
                                                      std::function<void()> wake) {
  std::unique_ptr<Share> share(new Share(budget, precedence, std::move(name), std::move(wake)));
  std::lock_guard lock(budget->mutex_);
  budget->shares_.insert(share.get());
  return share;
}

bool WatchBudget::anyFirstLacking() const {
  for (const Share* share : shares_) {
    if (share->precedence_ == WatchPrecedence::first && share->lacking_) return true;
  }
  return false;
}

void WatchBudget::tellRunOut(const std::string& name, std::size_t unwatched) {
  FailureReport::shared().note(
      "file watches",
      "the system gave no more file watches (fs.inotify.max_user_watches was reached) while "
      "watching " + name + ": " + std::to_string(unwatched) +
          (unwatched == 1 ? " folder is" : " folders are") +
          " looked at by listing instead (the sizes and modification times of their files, "
          "every few seconds), the file index's before the calendars' and mail's, and watched "
          "again once the system gives watches back; raising the setting "
          "fs.inotify.max_user_watches (sysctl) lets Orvanta watch them all");
}

WatchBudget::Share::Share(std::shared_ptr<WatchBudget> budget, WatchPrecedence precedence,
                          std::string name, std::function<void()> wake)
    : budget_(std::move(budget)),
      precedence_(precedence),
      name_(std::move(name)),
      wake_(std::move(wake)) {}

WatchBudget::Share::~Share() {
  std::lock_guard lock(budget_->mutex_);
  budget_->held_ -= held_;
  budget_->shares_.erase(this);
}

bool WatchBudget::Share::mayTake() const {
  std::lock_guard lock(budget_->mutex_);
  if (budget_->limit_ && budget_->held_ >= *budget_->limit_) return false;
  return precedence_ == WatchPrecedence::first || !budget_->anyFirstLacking();
}

void WatchBudget::Share::took() {
  std::lock_guard lock(budget_->mutex_);
  ++held_;
  ++budget_->held_;
}

void WatchBudget::Share::gaveBack(std::size_t count) {
  std::lock_guard lock(budget_->mutex_);
  count = std::min(count, held_);
  held_ -= count;
  budget_->held_ -= count;
}

void WatchBudget::Share::leftUnwatched(std::size_t unwatched) {
  if (unwatched == 0) return;
  {
    std::lock_guard lock(budget_->mutex_);
    if (!budget_->toldSources_.insert(name_).second) return;
  }
  budget_->tellRunOut(name_, unwatched);
}

void WatchBudget::Share::refused() {
  std::vector<std::function<void()>> wakes;
  {
    std::lock_guard lock(budget_->mutex_);
    if (precedence_ == WatchPrecedence::first && !std::exchange(lacking_, true)) {
      for (const Share* share : budget_->shares_) {
        if (share->precedence_ == WatchPrecedence::yields && share->held_ > 0)
          wakes.push_back(share->wake_);
      }
    }
  }
  for (const auto& wake : wakes) wake();
}

void WatchBudget::Share::allWatched() {
  std::vector<std::function<void()>> wakes;
  {
    std::lock_guard lock(budget_->mutex_);
    if (!std::exchange(lacking_, false) || budget_->anyFirstLacking()) return;
    // The yielding sources may take watches again.
    for (const Share* share : budget_->shares_) {
      if (share->precedence_ == WatchPrecedence::yields) wakes.push_back(share->wake_);
    }
  }
  for (const auto& wake : wakes) wake();
}

bool WatchBudget::Share::mustGiveBack() const {
  std::lock_guard lock(budget_->mutex_);
  return precedence_ == WatchPrecedence::yields && held_ > 0 && budget_->anyFirstLacking();
}

std::size_t WatchBudget::Share::held() const {
  std::lock_guard lock(budget_->mutex_);
  return held_;
}

}  // namespace mivora
