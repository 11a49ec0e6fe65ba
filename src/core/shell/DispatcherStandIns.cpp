#include "core/shell/BrowserTabFocuser.h"
#include "core/shell/OpenedResultRecorder.h"

namespace mivora {
namespace {

class NoTabFocusing final : public BrowserTabFocuser {
 public:
  bool focusTab(const SearchCandidate&) override { return false; }
};

class NoActivityRecording final : public OpenedResultRecorder {
 public:
  void recordOpened(const SearchCandidate&, Date) override {}
};

}  // namespace

std::shared_ptr<BrowserTabFocuser> BrowserTabFocuser::standIn() {
  return std::make_shared<NoTabFocusing>();
}

std::shared_ptr<OpenedResultRecorder> OpenedResultRecorder::standIn() {
  return std::make_shared<NoActivityRecording>();
}

}  // namespace mivora
