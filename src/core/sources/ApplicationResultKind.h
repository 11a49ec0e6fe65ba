#pragma once

#include "core/model/ResultKind.h"

namespace mivora {

// An installed or running application: "Applications", Open or Switch to App (Hide and Quit
// while it runs), started or brought forward.
ResultKind applicationResultKind();

}  // namespace mivora
