#pragma once

#include <string>

#include "core/runtime/Date.h"

namespace mivora {

// One browser tab as a snapshot of the browser's tabs saw it.
struct TabRecord {
  Date time;
  std::string browser;
  std::string title;
  std::string url;
  bool isActive = false;  // the browser's front tab

  friend bool operator==(const TabRecord&, const TabRecord&) = default;
};

}  // namespace mivora
