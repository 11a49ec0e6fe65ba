#pragma once

#include <vector>

#include "core/model/SearchCandidate.h"

namespace mivora {

// The running and installed applications as results (id "app::" and the desktop-file id, or
// "app." and the name for an application without one; title; desktop entry as `path`), for
// choosing an application to open a file with and for the frequent-apps suggestions. Any
// thread; may block; never fails (an empty list instead).
class ApplicationSource {
 public:
  virtual ~ApplicationSource() = default;
  virtual std::vector<SearchCandidate> applications() const = 0;
};

}  // namespace mivora
