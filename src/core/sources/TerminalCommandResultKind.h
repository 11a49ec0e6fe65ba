#pragma once

#include "core/model/ResultKind.h"

namespace mivora {

// A command from the shell history: "Terminal", copied or run again in its folder, when and
// where it ran as preview.
ResultKind terminalCommandResultKind();

}  // namespace mivora
