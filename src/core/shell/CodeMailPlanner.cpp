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

class ProgramQueryPlanner final : public CodeMailPlanner {
 public:
  explicit ProgramQueryPlanner(const ShellServices& services)
      : planner_(services.planner), mail_(services.mail), settings_(services.settings) {}

  std::vector<std::string> knownPeople() const override {
    return planner_().knownPeopleSnapshot();
  }
  bool isEnabled() const override { return planner_().isEnabled(); }
  bool isModelAvailable() const override { return planner_().isModelAvailable(); }
  void prewarm() override { planner_().prewarm(); }
  void rebuildMailIndex(const std::string& home) override {
    MailIntelligence& mail = mail_();
    QueryPlanner& planner = planner_();
    rebuild(mail, planner, home);
    const std::vector<std::string> roots = mail.library().access().roots;
    std::lock_guard lock(watcherMutex_);
    if (watcher_ && watcher_->roots() == roots) return;
    watcher_.reset();
    if (roots.empty()) return;
    watcher_ = std::make_unique<MailWatcher>(
        roots, IndexPolicy::fromSettings(*settings_),
        [&mail, &planner, home] { rebuild(mail, planner, home); });
  }

  void stopWatchingMail() override {
    std::lock_guard lock(watcherMutex_);
    watcher_.reset();
  }

 private:
  // The people known from the new index reach the planner on the rebuild's own thread (both
  // outlive this object, so a rebuild may finish after it).
  static void rebuild(MailIntelligence& mail, QueryPlanner& planner, const std::string& home) {
    mail.rebuild(home, [&mail, &planner] { planner.setKnownPeople(mail.knownPeople()); });
  }

  const std::function<QueryPlanner&()> planner_;
  const std::function<MailIntelligence&()> mail_;
  const std::shared_ptr<UserSettings> settings_;
  std::mutex watcherMutex_;
  std::unique_ptr<MailWatcher> watcher_;  // guarded by watcherMutex_
};

}  // namespace

std::shared_ptr<CodeMailPlanner> CodeMailPlanner::live(const ShellServices& services) {
  return std::make_shared<ProgramQueryPlanner>(services);
}

}  // namespace mivora
