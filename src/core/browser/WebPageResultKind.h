#pragma once

#include "core/model/ResultKind.h"

namespace mivora {

// A visited web page or an open tab: "Websites", opened in the browser, the address preview.
ResultKind webPageResultKind();

}  // namespace mivora
