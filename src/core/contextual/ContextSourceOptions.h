#pragma once

#include "core/model/IndexPolicy.h"

namespace mivora {

// Which sources a contextual search may read, and the exclusions it passes on to them.
struct ContextSourceOptions {
  bool calendar = false;  // calendar meetings
  bool browser = false;   // browser history
  bool files = false;     // file search
  bool activity = false;  // the recorded activity history and timeline
  IndexPolicy policy = IndexPolicy::defaultPolicy();

  friend bool operator==(const ContextSourceOptions&, const ContextSourceOptions&) = default;
};

}  // namespace mivora
