#include "core/shell/ActionOutcome.h"

namespace mivora {

ActionOutcome::Next ActionOutcome::Next::submenu(std::string title,
                                                 std::vector<ResultAction> items) {
  return Next(Kind::submenu, std::move(title), std::move(items));
}

ActionOutcome::Next ActionOutcome::Next::rename() { return Next(Kind::rename, {}, {}); }

ActionOutcome ActionOutcome::closes() {
  ActionOutcome outcome;
  outcome.closeLauncher = true;
  return outcome;
}

ActionOutcome ActionOutcome::stays() { return {}; }

ActionOutcome ActionOutcome::failure(std::string message) {
  ActionOutcome outcome;
  outcome.message = std::move(message);
  outcome.failed = true;
  return outcome;
}

ActionOutcome ActionOutcome::reportsAndCloses(std::string message) {
  ActionOutcome outcome;
  outcome.message = std::move(message);
  outcome.closeLauncher = true;
  return outcome;
}

ActionOutcome ActionOutcome::followUp(Next next) {
  ActionOutcome outcome;
  outcome.next = std::move(next);
  return outcome;
}

}  // namespace mivora
