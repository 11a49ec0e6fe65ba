#pragma once

#include "core/diagnostics/LiveEvalArguments.h"

namespace mivora {

// The headless evaluation: Qt's event loop without a display, the program's own search
// services, the launcher view model without a window. Ends the process with the run's exit
// status.
[[noreturn]] void runLiveEvalMode(int argc, char** argv, const LiveEval::Paths& paths);

}  // namespace mivora
