#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace mivora {

class EditorCommands;

// Opens a source file in the user's code editor with the cursor on a line.
class CodeEditorLauncher {
 public:
  virtual ~CodeEditorLauncher() = default;

  // Main thread. False when no editor could open the file at the line.
  virtual bool open(const std::filesystem::path& file, std::int64_t line) = 0;

  // The first installed code editor of `CodeEditorOpener`'s table, started through
  // `commands`.
  static std::shared_ptr<CodeEditorLauncher> live(std::shared_ptr<EditorCommands> commands);
};

}  // namespace mivora
