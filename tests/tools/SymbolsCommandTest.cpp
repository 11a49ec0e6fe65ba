#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Paths.h"
#include "probe/Commands.h"

namespace mivora {
namespace {

using nlohmann::json;

TEST(SymbolsCommand, printsTheNameKindAndLineOfEachDeclaration) {
  const std::string path = std::string(MIVORA_TEST_FIXTURES) + "/store/server.go";
  const json result = probe::symbolsCommand({"symbols", path});
  EXPECT_EQ(result["language"], "go");
  EXPECT_EQ(result["symbols"], json::parse(R"([
    {"name": "Server", "kind": "type", "line": 9},
    {"name": "NewServer", "kind": "function", "line": 13},
    {"name": "Start", "kind": "function", "line": 17}
  ])"));
}

TEST(SymbolsCommand, unreadableFilesAndUnknownLanguagesAreUsageErrors) {
  const auto notes = paths::home() / "notes.txt";
  std::ofstream(notes) << "class Notes {}\n";
  const auto folder = paths::home() / "folder.py";
  std::filesystem::create_directories(folder);

  EXPECT_THROW(probe::symbolsCommand({"symbols"}), probe::UsageError);
  EXPECT_THROW(probe::symbolsCommand({"symbols", notes.string()}), probe::UsageError);
  EXPECT_THROW(probe::symbolsCommand({"symbols", (paths::home() / "missing.py").string()}),
               probe::UsageError);
  EXPECT_THROW(probe::symbolsCommand({"symbols", folder.string()}), probe::UsageError);
}

}  // namespace
}  // namespace mivora
