#pragma once

#include "core/model/ResultKind.h"

namespace mivora {

// An open window (or browser tab): "Windows", Switch to Window, raised on Return.
ResultKind windowResultKind();

}  // namespace mivora
