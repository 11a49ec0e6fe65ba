#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace mivora {

// Opens a source file in the user's code editor with the cursor on a line.
class CodeEditorLauncher {
 public:
  virtual ~CodeEditorLauncher() = default;

  // Main thread. False when no editor could open the file at the line.
  virtual bool open(const std::filesystem::path& file, std::int64_t line) = 0;

  // Until editors are known here: opens nothing and answers false.
  static std::shared_ptr<CodeEditorLauncher> standIn();
};

}  // namespace mivora
