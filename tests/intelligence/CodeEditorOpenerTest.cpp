#include <gtest/gtest.h>

#include "core/intelligence/CodeEditorOpener.h"
#include "platform/fake/FakeEditorCommands.h"

namespace mivora {
namespace {

using Argv = std::vector<std::string>;

struct EditorCase {
  std::string file;
  std::int64_t line;
  std::set<std::string> installed;
  std::optional<Argv> started;  // nothing: no editor started
};

TEST(CodeEditorOpener, firstInstalledEditorOfTheTableGetsTheFileAsOneArgument) {
  const std::string oddName = "/h/it's \"$(rm -rf ~)\"\n.py";
  const std::vector<EditorCase> cases = {
      {"/h/a b/x.py", 12, {"cursor", "code"}, Argv{"cursor", "--goto", "/h/a b/x.py:12"}},
      {"/h/App.swift", 3, {"code", "codium"}, Argv{"code", "--goto", "/h/App.swift:3"}},
      {"/h/App.SWIFT", 3, {"windsurf"}, Argv{"windsurf", "--goto", "/h/App.SWIFT:3"}},
      {"/h/Main.java", 7, {"idea"}, Argv{"idea", "--line", "7", "/h/Main.java"}},
      {oddName, 1, {"code-insiders"}, Argv{"code-insiders", "--goto", oddName + ":1"}},
      {"/h/notes.txt", 4, {"code"}, std::nullopt},
      {"/h/x.py", 4, {}, std::nullopt},
  };
  for (const EditorCase& c : cases) {
    FakeEditorCommands commands(c.installed);
    EXPECT_EQ(CodeEditorOpener::open(c.file, c.line, commands), c.started.has_value()) << c.file;
    const std::vector<Argv> expected = c.started ? std::vector<Argv>{*c.started} : std::vector<Argv>{};
    EXPECT_EQ(commands.started(), expected) << c.file;
  }
}

TEST(CodeEditorOpener, lineBelowOneAsksNothing) {
  for (const std::int64_t line : {std::int64_t{0}, std::int64_t{-3}}) {
    FakeEditorCommands commands({"code"});
    EXPECT_FALSE(CodeEditorOpener::open("/h/x.py", line, commands));
    EXPECT_TRUE(commands.lookups().empty());
  }
}

}  // namespace
}  // namespace mivora
