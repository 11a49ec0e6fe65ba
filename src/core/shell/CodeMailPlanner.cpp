#include "core/shell/CodeMailPlanner.h"

#include <memory>
#include <mutex>

#include "core/intelligence/mail/MailIntelligence.h"
#include "core/intelligence/mail/MailWatcher.h"
#include "core/model/IndexPolicy.h"
#include "core/model/UserSettings.h"
#include "core/understanding/planning/QueryPlanner.h"

namespace mivora {
namespace {

class SharedQueryPlanner final : public CodeMailPlanner {
 public:
  std::vector<std::string> knownPeople() const override {
    return QueryPlanner::shared().knownPeopleSnapshot();
  }
  bool isEnabled() const override { return QueryPlanner::shared().isEnabled(); }
  bool isModelAvailable() const override { return QueryPlanner::shared().isModelAvailable(); }
  void prewarm() override { QueryPlanner::shared().prewarm(); }
  void rebuildMailIndex(const std::string& home) override {
    rebuild(home);
    const std::vector<std::string> roots = MailIntelligence::shared().library().access().roots;
    std::lock_guard lock(watcherMutex_);
    if (watcher_ && watcher_->roots() == roots) return;
    watcher_.reset();
    if (roots.empty()) return;
    watcher_ = std::make_unique<MailWatcher>(
        roots, IndexPolicy::fromSettings(*UserSettings::shared()), [home] { rebuild(home); });
  }

  void stopWatchingMail() override {
    std::lock_guard lock(watcherMutex_);
    watcher_.reset();
  }

 private:
  // The people known from the new index reach the planner on the rebuild's own thread.
  static void rebuild(const std::string& home) {
    MailIntelligence::shared().rebuild(home, [] {
      QueryPlanner::shared().setKnownPeople(MailIntelligence::shared().knownPeople());
    });
  }

  std::mutex watcherMutex_;
  std::unique_ptr<MailWatcher> watcher_;  // guarded by watcherMutex_
};

}  // namespace

std::shared_ptr<CodeMailPlanner> CodeMailPlanner::live() {
  return std::make_shared<SharedQueryPlanner>();
}

}  // namespace mivora
