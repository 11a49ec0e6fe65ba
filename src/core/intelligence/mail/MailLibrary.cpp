#include "core/intelligence/mail/MailLibrary.h"

#include <utility>

#include "core/runtime/FailureReport.h"
#include "core/runtime/ThreadPool.h"

namespace mivora {

MailLibrary::MailLibrary(std::shared_ptr<FolderLister> lister)
    : MailLibrary(lister,
                  [lister](const std::vector<std::string>& roots, const IndexPolicy& policy) {
                    return MailIndex::build(*lister, roots, policy);
                  }) {}

MailLibrary::MailLibrary(std::shared_ptr<FolderLister> lister, Builder builder)
    : lister_(std::move(lister)), builder_(std::move(builder)), state_(std::make_shared<State>()) {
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
  MailAccess checked = MailAccess::check(home, policy, *lister_);
  {
    std::lock_guard lock(state_->mutex);
    state_->access = checked;
    if (checked.state != MailAccess::State::ready) return;
    if (state_->building) {
      state_->buildAgain = true;
      return;
    }
    state_->building = true;
  }
  std::weak_ptr<State> weakState = state_;
  ThreadPool::shared().submit([weakState, builder = builder_, roots = std::move(checked.roots),
                               policy, completion = std::move(completion)] {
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
      if (std::shared_ptr<State> state = weakState.lock()) {
        std::lock_guard lock(state->mutex);
        // Messages of storage that waits are not known, not gone: a build that left some out
        // keeps the index built before it.
        if (!built || !built->incomplete() || state->index->messages().empty()) {
          state->index = built ? std::move(built) : MailIndex::empty();
        }
        again = std::exchange(state->buildAgain, false);
        state->building = again;
      }
      if (completion) completion();
    }
  });
}

void MailLibrary::install(std::shared_ptr<const MailIndex> index,
                          std::optional<MailAccess> access) {
  std::lock_guard lock(state_->mutex);
  state_->index = index ? std::move(index) : MailIndex::empty();
  state_->building = false;
  if (access) state_->access = std::move(*access);
}

}  // namespace mivora
