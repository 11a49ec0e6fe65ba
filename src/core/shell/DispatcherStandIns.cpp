#include "core/shell/BrowserTabFocuser.h"

namespace mivora {
namespace {

class NoTabFocusing final : public BrowserTabFocuser {
 public:
  bool focusTab(const SearchCandidate&) override { return false; }
};

}  // namespace

std::shared_ptr<BrowserTabFocuser> BrowserTabFocuser::standIn() {
  return std::make_shared<NoTabFocusing>();
}

}  // namespace mivora
