#include "core/intelligence/mail/MailLibrary.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/runtime/FailureReport.h"
#include "core/runtime/PoolTimer.h"
#include "core/runtime/ThreadPool.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

// Whether `path` is one of `places` or lies in one of them.
bool liesIn(const std::string& path, const std::unordered_set<std::string>& places) {
  for (std::size_t end = path.size(); end != std::string::npos && end > 0;
       end = path.rfind('/', end - 1)) {
    if (places.contains(path.substr(0, end))) return true;
  }
  return false;
}

// The index built, where what it could not read (its storage waiting, in its own pending places
// or the access's `pendingFolders`) answers from the index built before it: not known now, so
// not taken for gone.
std::shared_ptr<const MailIndex> keepingWhatWaits(std::shared_ptr<const MailIndex> built,
                                                  const MailIndex& before,
                                                  const std::vector<std::string>& pendingFolders) {
  std::vector<std::string> places = built->pendingPlaces();
  places.insert(places.end(), pendingFolders.begin(), pendingFolders.end());
  if (places.empty()) return built;
  std::unordered_set<std::string> waiting;
  for (std::string place : places) {
    while (place.size() > 1 && place.back() == '/') place.pop_back();
    waiting.insert(std::move(place));
  }
  std::vector<MailMessage> messages = built->messages();
  std::erase_if(messages, [&](const MailMessage& message) { return liesIn(message.path, waiting); });
  for (const MailMessage& message : before.messages()) {
    if (liesIn(message.path, waiting)) messages.push_back(message);
  }
  return std::make_shared<const MailIndex>(std::move(messages), std::move(places));
}

}  // namespace

MailLibrary::MailLibrary(std::shared_ptr<FolderLister> lister)
    : MailLibrary(lister,
                  [lister](const std::vector<std::string>& roots, const IndexPolicy& policy) {
                    return MailIndex::build(*lister, roots, policy);
                  }) {}

MailLibrary::MailLibrary(std::shared_ptr<FolderLister> lister, Builder builder)
    : state_(std::make_shared<State>(std::move(lister), std::move(builder))) {
  state_->index = MailIndex::empty();
}

MailAccess MailLibrary::access() const {
  std::lock_guard lock(state_->mutex);
  return state_->access;
}

std::shared_ptr<const MailIndex> MailLibrary::index() const {
  std::lock_guard lock(state_->mutex);
  return state_->index;
}

std::size_t MailLibrary::messageCount() const { return index()->messages().size(); }

bool MailLibrary::isBuilding() const {
  std::lock_guard lock(state_->mutex);
  return state_->building;
}

std::vector<std::string> MailLibrary::knownPeople() const { return index()->knownPeople(); }

void MailLibrary::rebuild(const std::string& home, const IndexPolicy& policy,
                          std::function<void()> completion) {
  {
    std::lock_guard lock(state_->mutex);
    state_->buildsByItself = true;
    state_->buildsByItselfLeftPending = 0;
    state_->home = home;
    state_->policy = policy;
  }
  rebuildIn(state_, home, policy, std::move(completion), /*byItself=*/false);
}

void MailLibrary::rebuildIn(const std::shared_ptr<State>& state, const std::string& home,
                            const IndexPolicy& policy, std::function<void()> completion,
                            bool byItself) {
  MailAccess checked = MailAccess::check(home, policy, *state->lister);
  {
    std::lock_guard lock(state->mutex);
    if (byItself && !state->buildsByItself) return;
    state->access = checked;
    if (checked.state != MailAccess::State::ready) return;
    if (state->building) {
      state->buildAgain = true;
      return;
    }
    state->building = true;
  }
  std::weak_ptr<State> weakState = state;
  ThreadPool::shared().submit([weakState, builder = state->builder,
                               roots = std::move(checked.roots),
                               pendingFolders = std::move(checked.pendingFolders), policy,
                               completion = std::move(completion)] {
    bool again = true;
    while (again) {
      std::shared_ptr<const MailIndex> built;
      try {
        built = builder(roots, policy);
      } catch (...) {
        // Out of memory, most likely: the library keeps answering from an empty index.
        FailureReport::shared().note("mail library",
                                     "building the index threw " + currentFailureCause());
      }
      again = false;
      std::shared_ptr<State> state = weakState.lock();
      if (state && built) {
        std::shared_ptr<const MailIndex> before;
        {
          std::lock_guard lock(state->mutex);
          before = state->index;
        }
        built = keepingWhatWaits(std::move(built), *before, pendingFolders);
      }
      std::optional<std::chrono::seconds> lookAfter;
      if (state) {
        std::lock_guard lock(state->mutex);
        state->index = built ? std::move(built) : MailIndex::empty();
        again = std::exchange(state->buildAgain, false);
        state->building = again;
        if (!state->index->incomplete()) state->buildsByItselfLeftPending = 0;
        const int leftPending = state->buildsByItselfLeftPending;
        if (!again && state->index->incomplete() && state->buildsByItself &&
            leftPending < kMostBuildsByItself && !std::exchange(state->lookingAtWaiting, true))
          lookAfter = kWaitingLookInterval * (1 << leftPending);
      }
      if (lookAfter) lookAtWaitingStorage(weakState, *lookAfter);
      if (completion) completion();
    }
  });
}

void MailLibrary::lookAtWaitingStorage(std::weak_ptr<State> weakState,
                                       std::chrono::seconds interval) {
  PoolTimer::shared().submitAfter(interval, [weakState, interval] {
    const std::shared_ptr<State> state = weakState.lock();
    if (!state) return;
    std::shared_ptr<const MailIndex> index;
    {
      std::lock_guard lock(state->mutex);
      if (!state->buildsByItself || !state->index->incomplete()) {
        state->lookingAtWaiting = false;
        return;
      }
      index = state->index;
    }
    const std::shared_ptr<UserStorage> storage = UserStorage::shared();
    if (std::ranges::any_of(index->pendingPlaces(),
                            [&](const std::string& place) { return storage->waits(place); })) {
      lookAtWaitingStorage(weakState, interval);
      return;
    }
    std::function<void()> built;
    std::string home;
    IndexPolicy policy = IndexPolicy::defaultPolicy();
    {
      std::lock_guard lock(state->mutex);
      state->lookingAtWaiting = false;
      ++state->buildsByItselfLeftPending;  // until a build reads it all
      built = state->whenBuiltAgain;
      home = state->home;
      policy = state->policy;
    }
    rebuildIn(state, home, policy, std::move(built), /*byItself=*/true);
  });
}

void MailLibrary::setWhenBuiltAgain(std::function<void()> built) {
  std::lock_guard lock(state_->mutex);
  state_->whenBuiltAgain = std::move(built);
}

void MailLibrary::stopBuildingAgain() {
  std::lock_guard lock(state_->mutex);
  state_->buildsByItself = false;
}

void MailLibrary::install(std::shared_ptr<const MailIndex> index,
                          std::optional<MailAccess> access) {
  std::lock_guard lock(state_->mutex);
  state_->index = index ? std::move(index) : MailIndex::empty();
  state_->building = false;
  if (access) state_->access = std::move(*access);
}

}  // namespace mivora
