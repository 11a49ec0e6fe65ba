#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/model/Url.h"
#include "diagnostics/ProgramRun.h"
#include "platform/Eventually.h"
#include "platform/HungStorage.h"
#include "store/ScratchFolder.h"

// The shell history clones two projects: one into a folder of the local disk, one into a folder
// of a share in the home whose server then goes away as a whole (lookups, attributes, extended
// attributes and reads of it wait, as on a hard sshfs or NFS mount). Every clone of the history
// is looked up for every request, so the terminal history source reads the share's project
// folder too; it must never be held by it: `mivora-probe source terminal_history` answers with
// the local clone's row while the share waits.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace evaltest;

// Far beyond the storage judge's patience with one call and a start of the probe; a source held
// by the share never answers.
constexpr auto kAnswerPatience = std::chrono::seconds(60);

// However the test ends, the share answers before the probe is waited for.
struct Answering {
  fs::path flag;
  ~Answering() {
    std::error_code ignored;
    fs::remove(flag, ignored);
  }
};

void writeProject(const fs::path& folder, const std::string& about) {
  fs::create_directories(folder / ".git");
  std::ofstream(folder / ".git" / "config")
      << "[remote \"origin\"]\n\turl = https://example.org/team/" << folder.filename().string()
      << ".git\n";
  std::ofstream(folder / "README.md") << "# " << folder.filename().string() << "\n\n" << about
                                      << "\n";
}

// The candidates of a probe's answer; nothing until the whole answer is written.
std::optional<Json> candidatesOf(const std::string& output) {
  const Json answer = Json::parse(output, nullptr, /*allow_exceptions=*/false);
  if (!answer.is_object() || !answer.contains("candidates")) return std::nullopt;
  return answer["candidates"];
}

TEST(TerminalHistoryStoppedShare, theLocalClonesRowsComeWhileAClonesFolderWaitsOnAShare) {
  const storetest::ScratchFolder folder;
  const fs::path home = folder / "home";
  writeProject(home / "code" / "localproj", "A tide table reader for the harbour office.");
  const fs::path shown = folder / "shown";
  writeProject(shown / "shareproj", "The quayside survey kept on the office share.");
  std::ofstream(home / ".bash_history")
      << "cd code\n"
         "git clone https://example.org/team/localproj.git\n"
         "cd ../nas\n"
         "git clone https://example.org/team/shareproj.git\n";
  const fs::path flag = folder / "stopped";
  std::string whyNot;
  const auto share = platformtest::HungStorage::mirror(home / "nas", shown, flag, {"."}, whyNot,
                                                       /*attributesWait=*/true);
  if (!share) GTEST_SKIP() << whyNot;
  const Answering answering{flag};

  // The index, made while the share answers, holds both project folders.
  fs::create_directories(home / ".local/share/Mivora");
  ProgramRun crawl(folder / "crawl", home);
  crawl.startTool({MIVORA_PROBE_PATH, "index", "crawl", "--home", home.string(), "--db",
                   (home / ".local/share/Mivora/mivora-index.sqlite").string()},
                  "/dev/null");
  ASSERT_EQ(crawl.wait(), 0) << crawl.output("stderr");
  ASSERT_NE(crawl.output("stdout").find("\"visited\""), std::string::npos)
      << crawl.output("stdout");

  std::ofstream(flag) << "stopped\n";
  ProgramRun search(folder / "search", home);
  search.startTool({MIVORA_PROBE_PATH, "source", "terminal_history", "commands localproj"},
                   "/dev/null");
  const bool answered = platformtest::eventually(
      [&] { return candidatesOf(search.output("stdout")) || !search.running(); },
      kAnswerPatience);
  ASSERT_TRUE(answered) << "the terminal history source waited on the share";
  const auto candidates = candidatesOf(search.output("stdout"));
  ASSERT_TRUE(candidates) << search.output("stdout") << search.output("stderr");
  ASSERT_FALSE(candidates->empty()) << search.output("stdout");
  const Json& row = candidates->front();
  EXPECT_EQ(row.value("title", ""), "git clone https://example.org/team/localproj.git")
      << row.dump();
  EXPECT_EQ(row.value("path", ""), Url::fromFilePath((home / "code" / "localproj").string()).string())
      << row.dump();
  EXPECT_NE(row.dump().find("tide table reader"), std::string::npos) << row.dump();
  fs::remove(flag);
  EXPECT_EQ(search.wait(), 0) << search.output("stderr");
}

}  // namespace
}  // namespace mivora
