#include "core/shell/CodeMailPlanner.h"

#include "core/intelligence/mail/MailIntelligence.h"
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
  // The people known from the new index reach the planner on the rebuild's own thread.
  void rebuildMailIndex(const std::string& home) override {
    MailIntelligence::shared().rebuild(home, [] {
      QueryPlanner::shared().setKnownPeople(MailIntelligence::shared().knownPeople());
    });
  }
};

}  // namespace

std::shared_ptr<CodeMailPlanner> CodeMailPlanner::live() {
  return std::make_shared<SharedQueryPlanner>();
}

}  // namespace mivora
