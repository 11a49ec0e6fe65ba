#pragma once

#include <functional>
#include <string_view>

#include "core/understanding/MivoraPlan.h"

namespace mivora::HistoryCommandRoute {

// Whether the word begins a command of the user's shell history.
using StartsACommand = std::function<bool(std::string_view word)>;

// The plan of a lone word taken for a code symbol ("mysql_upgrade", "py_compile") that also
// begins a command of the shell history, sent to the terminal route with code as its
// alternative: the command the user ran and the code of that name both answer. Any other plan
// comes back as it was.
MivoraPlan applied(MivoraPlan plan, const StartsACommand& startsACommand);

}  // namespace mivora::HistoryCommandRoute
