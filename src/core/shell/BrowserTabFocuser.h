#pragma once

#include <memory>

#include "core/model/SearchCandidate.h"

namespace mivora {

// Brings a browser tab result's tab to the front by asking its browser.
class BrowserTabFocuser {
 public:
  virtual ~BrowserTabFocuser() = default;

  // Main thread; may wait for the browser. True when the tab is now in front.
  virtual bool focusTab(const SearchCandidate& candidate) = 0;

  // Until browsers can be scripted here: focuses nothing and answers false.
  static std::shared_ptr<BrowserTabFocuser> standIn();
};

}  // namespace mivora
