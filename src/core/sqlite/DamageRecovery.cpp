#include "core/sqlite/DamageRecovery.h"

#include <utility>

namespace mivora {

bool DamageRecovery::takeFreshStart() { return !std::exchange(freshStartTaken_, true); }

}  // namespace mivora
