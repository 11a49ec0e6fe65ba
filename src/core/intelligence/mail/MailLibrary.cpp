#include "core/intelligence/mail/MailLibrary.h"

#include <algorithm>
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
  }
  rebuildIn(state_, home, policy, std::move(completion));
}

void MailLibrary::rebuildIn(const std::shared_ptr<State>& state, const std::string& home,
                            const IndexPolicy& policy, std::function<void()> completion) {
  MailAccess checked = MailAccess::check(home, policy, *state->lister);
  {
    std::lock_guard lock(state->mutex);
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
                               pendingFolders = std::move(checked.pendingFolders), home, policy,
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
      bool lookAtWaiting = false;
      if (state) {
        std::lock_guard lock(state->mutex);
        state->index = built ? std::move(built) : MailIndex::empty();
        again = std::exchange(state->buildAgain, false);
        state->building = again;
        lookAtWaiting = !again && state->index->incomplete() && state->buildsByItself &&
                        !std::exchange(state->lookingAtWaiting, true);
      }
      if (lookAtWaiting) lookAtWaitingStorage(weakState, home, policy);
      if (completion) completion();
    }
  });
}

void MailLibrary::lookAtWaitingStorage(std::weak_ptr<State> weakState, std::string home,
                                       IndexPolicy policy) {
  PoolTimer::shared().submitAfter(
      kWaitingLookInterval, [weakState, home = std::move(home), policy = std::move(policy)] {
        const std::shared_ptr<State> state = weakState.lock();
        if (!state) return;
        std::shared_ptr<const MailIndex> index;
        {
          std::lock_guard lock(state->mutex);
          if (!state->buildsByItself) {
            state->lookingAtWaiting = false;
            return;
          }
          index = state->index;
        }
        const std::shared_ptr<UserStorage> storage = UserStorage::shared();
        if (std::ranges::any_of(index->pendingPlaces(),
                                [&](const std::string& place) { return storage->waits(place); })) {
          lookAtWaitingStorage(weakState, home, policy);
          return;
        }
        std::function<void()> built;
        {
          std::lock_guard lock(state->mutex);
          state->lookingAtWaiting = false;
          built = state->whenBuiltAgain;
        }
        rebuildIn(state, home, policy, std::move(built));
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
