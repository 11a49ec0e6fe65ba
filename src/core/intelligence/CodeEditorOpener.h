#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/EditorCommands.h"

namespace mivora {

// Opens a source file at a line in the first installed code editor of a fixed table, through
// the editor's command line. Only files of the known programming languages go to an editor;
// the caller opens anything else with its default application. No state.
class CodeEditorOpener {
 public:
  struct Editor {
    std::string program;
    // The argument vector opening the path at the line, the program first.
    std::function<std::vector<std::string>(const std::string& path, std::int64_t line)> command;
  };

  // In order of preference: cursor, code, code-insiders, windsurf and codium take
  // `--goto <path>:<line>`; idea takes `--line <line> <path>`.
  static const std::vector<Editor>& editors();

  // The argument vector for the first installed editor; nothing for a line below 1 (without
  // asking what is installed), a file that is not source code, or no editor installed.
  static std::optional<std::vector<std::string>> command(
      const std::filesystem::path& file, std::int64_t line,
      const std::function<bool(const std::string&)>& installed);

  // True when an editor process was started at the line.
  static bool open(const std::filesystem::path& file, std::int64_t line, EditorCommands& commands);
};

}  // namespace mivora
