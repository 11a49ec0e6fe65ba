#include "core/understanding/planning/QueryPlan.h"

namespace mivora {

bool QueryPlan::isSpecialised() const {
  switch (source) {
    case Source::mail:
    case Source::messages:
    case Source::code:
      return true;
    case Source::files:
    case Source::any:
      return false;
  }
  return false;
}

}  // namespace mivora
