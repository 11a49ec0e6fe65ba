#include "core/shell/ActivityWorkspaces.h"
#include "core/shell/CodeMailPlanner.h"

namespace mivora {
namespace {

class SilentCodeMailPlanner final : public CodeMailPlanner {
 public:
  std::vector<std::string> knownPeople() const override { return {}; }
  bool isEnabled() const override { return false; }
  bool isModelAvailable() const override { return false; }
  void prewarm() override {}
  void rebuildMailIndex(const std::string&) override {}
  void stopWatchingMail() override {}
};

class NoActivityWorkspaces final : public ActivityWorkspaces {
 public:
  std::optional<std::string> workspace(const std::optional<std::string>&, Date,
                                       std::chrono::seconds) const override {
    return std::nullopt;
  }
};

}  // namespace

std::shared_ptr<CodeMailPlanner> CodeMailPlanner::standIn() {
  return std::make_shared<SilentCodeMailPlanner>();
}

std::shared_ptr<ActivityWorkspaces> ActivityWorkspaces::standIn() {
  return std::make_shared<NoActivityWorkspaces>();
}

}  // namespace mivora
