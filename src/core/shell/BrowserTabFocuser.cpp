#include "core/shell/BrowserTabFocuser.h"

#include "core/browser/TabFocus.h"

namespace mivora {
namespace {

class SessionTabFocuser final : public BrowserTabFocuser {
 public:
  bool focusTab(const SearchCandidate& candidate) override { return focus_.focusTab(candidate); }

 private:
  TabFocus focus_{TabFocus::Services::standard()};
};

}  // namespace

std::shared_ptr<BrowserTabFocuser> BrowserTabFocuser::standard() {
  return std::make_shared<SessionTabFocuser>();
}

}  // namespace mivora
