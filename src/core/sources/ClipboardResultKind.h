#pragma once

#include "core/model/ResultKind.h"

namespace mivora {

// A kept copy of the clipboard history: "Clipboard", Copy Again, the copied text as preview.
ResultKind clipboardResultKind();

}  // namespace mivora
