#include "core/intelligence/CodeEditorOpener.h"

#include "core/runtime/Text.h"
#include "core/understanding/analysis/CodeLanguage.h"

namespace mivora {
namespace {

CodeEditorOpener::Editor gotoEditor(const char* program) {
  return {program, [program](const std::string& path, std::int64_t line) {
            return std::vector<std::string>{program, "--goto",
                                            path + ":" + std::to_string(line)};
          }};
}

bool isSourceCode(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  if (extension.size() < 2) return false;
  return CodeLanguage::allExtensions().contains(text::lowercased(extension.substr(1)));
}

}  // namespace

const std::vector<CodeEditorOpener::Editor>& CodeEditorOpener::editors() {
  static const std::vector<Editor> table = {
      gotoEditor("cursor"),
      gotoEditor("code"),
      gotoEditor("code-insiders"),
      gotoEditor("windsurf"),
      gotoEditor("codium"),
      {"idea",
       [](const std::string& path, std::int64_t line) {
         return std::vector<std::string>{"idea", "--line", std::to_string(line), path};
       }},
  };
  return table;
}

std::optional<std::vector<std::string>> CodeEditorOpener::command(
    const std::filesystem::path& file, std::int64_t line,
    const std::function<bool(const std::string&)>& installed) {
  if (line < 1 || !file.is_absolute() || !isSourceCode(file)) return std::nullopt;
  for (const Editor& editor : editors()) {
    if (installed(editor.program)) return editor.command(file.string(), line);
  }
  return std::nullopt;
}

bool CodeEditorOpener::open(const std::filesystem::path& file, std::int64_t line,
                            EditorCommands& commands) {
  const auto argv = command(file, line, [&commands](const std::string& program) {
    return commands.isInstalled(program);
  });
  return argv && commands.start(*argv);
}

}  // namespace mivora
