#pragma once

#include <functional>
#include <string_view>

#include "core/understanding/MivoraPlan.h"

namespace mivora::HistoryCommandRoute {

// Whether a command of the user's shell history ran the word as its program.
using StartsACommand = std::function<bool(std::string_view word)>;

// The plan of a lone word taken for a code symbol ("mysql_upgrade", "py_compile") that a
// command of the shell history also ran ("sudo mysql_secure_installation"), sent to the
// terminal route with code as its alternative: the command the user ran and the code of that
// name both answer. Any other plan comes back as it was.
MivoraPlan applied(MivoraPlan plan, const StartsACommand& startsACommand);

}  // namespace mivora::HistoryCommandRoute
