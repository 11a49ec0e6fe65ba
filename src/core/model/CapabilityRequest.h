#pragma once

#include <stop_token>
#include <string_view>

#include "core/model/MivoraCapability.h"

namespace mivora {

// One request to a source, the arguments of `MivoraCapability::fetchCandidates` held together,
// so that a source names only what it reads. Lives no longer than the call it was made for.
struct CapabilityRequest {
  std::string_view query;
  const SearchIntent& intent;
  const CapabilitySlots& planSlots;  // the plan's slots ("slots" alone is a Qt macro)
  const SearchContext& context;
  std::stop_token stop;
};

}  // namespace mivora
