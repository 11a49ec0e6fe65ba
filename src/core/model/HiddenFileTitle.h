#pragma once

#include <string_view>

#include "core/model/IndexPolicy.h"

namespace mivora {

// Whether a window or page title, or one of its space-separated words, names a file whose
// contents the policy hides ("server.pem — Text Editor", "Editing .env"): such a window shows
// that file. Both the recorders and the answers built from what they recorded ask it. Pure;
// any thread.
bool titleNamesHiddenFile(const IndexPolicy& policy, std::string_view title);

}  // namespace mivora
