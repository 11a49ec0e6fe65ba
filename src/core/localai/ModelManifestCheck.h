#pragma once

#include <string_view>

#include "core/localai/VizaModelError.h"
#include "core/localai/VizaModelManifest.h"

namespace mivora {

// Whether a manifest entry may be downloaded: every file has a "sha256" (an empty or
// upper-case one is allowed here and fails its check later), a size of at least 0, a path that
// stays inside the model's folder, and an address (`baseURL` + path, plain concatenation) that
// is https, file, or plain http to this machine only. Else `manifestUnavailable`.
VizaModelResult<void> checkManifestEntry(const ModelManifestEntry& entry);

// https, file, or http to 127.0.0.1, [::1] or localhost.
bool isAllowedModelAddress(std::string_view address);

}  // namespace mivora
