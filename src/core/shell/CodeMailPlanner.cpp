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

// Calls its function when it goes.
class EndCall {
 public:
  explicit EndCall(std::function<void()> call) : call_(std::move(call)) {}
  ~EndCall() {
    if (call_) call_();
  }
  EndCall(const EndCall&) = delete;
  EndCall& operator=(const EndCall&) = delete;

 private:
  std::function<void()> call_;
};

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
  void rebuildMailIndex(const std::string& home, std::function<void()> ended) override {
    MailIntelligence& mail = mail_();
    QueryPlanner& planner = planner_();
    // Mail read once its storage answers again, a build the library starts by itself.
    mail.library().setWhenBuiltAgain(
        [&mail, &planner] { planner.setKnownPeople(mail.knownPeople()); });
    rebuild(mail, planner, home, std::make_shared<EndCall>(std::move(ended)));
    const std::vector<std::string> roots = mail.library().access().roots;
    std::lock_guard lock(watcherMutex_);
    mailAsked_ = true;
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
    if (mailAsked_) mail_().library().stopBuildingAgain();
  }

 private:
  // The people known from the new index reach the planner on the rebuild's own thread (both
  // outlive this object, so a rebuild may finish after it).
  // `ended` goes with the library's completion: after it ran, or at once when the library
  // drops it (nothing to build, or a rebuild already under way).
  static void rebuild(MailIntelligence& mail, QueryPlanner& planner, const std::string& home,
                      std::shared_ptr<EndCall> ended = nullptr) {
    mail.rebuild(home, [&mail, &planner, ended = std::move(ended)] {
      planner.setKnownPeople(mail.knownPeople());
    });
  }

  const std::function<QueryPlanner&()> planner_;
  const std::function<MailIntelligence&()> mail_;
  const std::shared_ptr<UserSettings> settings_;
  std::mutex watcherMutex_;
  std::unique_ptr<MailWatcher> watcher_;  // guarded by watcherMutex_
  bool mailAsked_ = false;                // guarded by watcherMutex_: the library was built
};

}  // namespace

std::shared_ptr<CodeMailPlanner> CodeMailPlanner::live(const ShellServices& services) {
  return std::make_shared<ProgramQueryPlanner>(services);
}

}  // namespace mivora
