#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/shell/PlanAnswer.h"
#include "core/store/MivoraStore.h"
#include "core/understanding/planning/QueryPlan.h"

namespace mivora {

// What the launcher asks of code and mail intelligence: direct answers to code and mail plans
// and the on-device refinement of a plan. Every operation may block and runs off the main
// thread; none throws.
class CodeMailIntelligence {
 public:
  virtual ~CodeMailIntelligence() = default;

  // The answer of the mail index for a mail plan, offered the files saved from the plan's
  // people; while mail cannot be read, a single system-toggle result asking for access.
  virtual std::optional<PlanAnswer> mailAnswer(const QueryPlan& plan, const SearchIntent& intent,
                                               const std::vector<SearchCandidate>& savedFiles) = 0;
  // Definitions and uses of code over the file index.
  virtual std::optional<PlanAnswer> codeAnswer(const QueryPlan& plan,
                                               const std::vector<std::string>& keywords,
                                               const std::shared_ptr<MivoraStore>& store) = 0;
  // The on-device planner is switched on and its model can be used.
  virtual bool canRefinePlans() const = 0;
  // A better plan than the rule plan, or nothing (none better, or the same plan).
  virtual std::optional<QueryPlan> refinedPlan(std::string_view query, const QueryPlan& rules) = 0;
};

}  // namespace mivora
