#include "core/shell/BrowserTabFocuser.h"
#include "core/shell/CodeEditorLauncher.h"

namespace mivora {
namespace {

class NoTabFocusing final : public BrowserTabFocuser {
 public:
  bool focusTab(const SearchCandidate&) override { return false; }
};

class NoCodeEditor final : public CodeEditorLauncher {
 public:
  bool open(const std::filesystem::path&, std::int64_t) override { return false; }
};

}  // namespace

std::shared_ptr<BrowserTabFocuser> BrowserTabFocuser::standIn() {
  return std::make_shared<NoTabFocusing>();
}

std::shared_ptr<CodeEditorLauncher> CodeEditorLauncher::standIn() {
  return std::make_shared<NoCodeEditor>();
}

}  // namespace mivora
