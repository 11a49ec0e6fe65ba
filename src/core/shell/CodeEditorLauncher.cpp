#include "core/shell/CodeEditorLauncher.h"

#include <utility>

#include "core/intelligence/CodeEditorOpener.h"
#include "platform/EditorCommands.h"

namespace mivora {
namespace {

class InstalledCodeEditor final : public CodeEditorLauncher {
 public:
  explicit InstalledCodeEditor(std::shared_ptr<EditorCommands> commands)
      : commands_(std::move(commands)) {}

  bool open(const std::filesystem::path& file, std::int64_t line) override {
    return CodeEditorOpener::open(file, line, *commands_);
  }

 private:
  const std::shared_ptr<EditorCommands> commands_;
};

}  // namespace

std::shared_ptr<CodeEditorLauncher> CodeEditorLauncher::live(
    std::shared_ptr<EditorCommands> commands) {
  return std::make_shared<InstalledCodeEditor>(std::move(commands));
}

}  // namespace mivora
