#include "core/shell/CodeMailPlanner.h"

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
  void rebuildMailIndex(const std::string&) override {}
};

}  // namespace

std::shared_ptr<CodeMailPlanner> CodeMailPlanner::live() {
  return std::make_shared<SharedQueryPlanner>();
}

}  // namespace mivora
