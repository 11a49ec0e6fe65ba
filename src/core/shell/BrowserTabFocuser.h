#pragma once

#include <memory>

#include "core/model/SearchCandidate.h"

namespace mivora {

// Brings a browser tab result's tab to the front.
class BrowserTabFocuser {
 public:
  virtual ~BrowserTabFocuser() = default;

  // Main thread; may wait for the browser. True when the tab is now in front.
  virtual bool focusTab(const SearchCandidate& candidate) = 0;

  // The program's: raises the window showing the tab, else opens its address in the browser.
  static std::shared_ptr<BrowserTabFocuser> standard();
};

}  // namespace mivora
