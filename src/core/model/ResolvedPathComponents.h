#pragma once

#include <cstdint>

namespace mivora {

// The path components `IndexPolicy::pathForms` has looked up through the file system in this
// process so far (resolving a path looks up every folder on it): what testing paths' forms
// against the policy has cost.
std::uint64_t resolvedPathComponents();

}  // namespace mivora
