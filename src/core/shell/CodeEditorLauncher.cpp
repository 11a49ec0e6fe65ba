#include "core/shell/CodeEditorLauncher.h"

#include "core/intelligence/CodeEditorOpener.h"
#include "platform/EditorCommands.h"

namespace mivora {
namespace {

class InstalledCodeEditor final : public CodeEditorLauncher {
 public:
  bool open(const std::filesystem::path& file, std::int64_t line) override {
    return CodeEditorOpener::open(file, line, *EditorCommands::shared());
  }
};

}  // namespace

std::shared_ptr<CodeEditorLauncher> CodeEditorLauncher::live() {
  return std::make_shared<InstalledCodeEditor>();
}

}  // namespace mivora
