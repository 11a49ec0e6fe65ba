#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/ProgramRun.h"
#include "store/ScratchFolder.h"

// `mivora-probe index crawl` into a data folder that takes no writes, as a user meets it (a
// read-only mount; root ignores a folder's mode, so the folder is mounted read-only in a user
// and mount namespace of the probe's own).
namespace mivora {
namespace {

namespace fs = std::filesystem;
using evaltest::ProgramRun;

constexpr const char* kUnshare = "/usr/bin/unshare";
// Mounts the folder "$1" read-only over itself, then crawls the home "$3" with the probe "$2"
// into a database in it. The paths come as arguments, never inside the script.
constexpr const char* kReadOnlyCrawl =
    "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" \"$1\" && "
    "exec \"$2\" index crawl --home \"$3\" --db \"$1/mivora-index.sqlite\"";

void crawlInto(ProgramRun& run, const fs::path& data, bool readOnly) {
  if (readOnly) {
    run.startTool({kUnshare, "-rm", "/bin/sh", "-c", kReadOnlyCrawl, "sh", data.string(),
                   MIVORA_PROBE_PATH, run.home().string()},
                  "/dev/null");
  } else {
    run.startTool({MIVORA_PROBE_PATH, "index", "crawl", "--home", run.home().string(), "--db",
                   (data / "mivora-index.sqlite").string()},
                  "/dev/null");
  }
}

bool readOnlyMountsWork(const fs::path& folder) {
  ProgramRun check(folder / "check");
  fs::create_directories(check.home());
  fs::create_directories(folder / "check-data");
  check.startTool({kUnshare, "-rm", "/bin/sh", "-c",
                   "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" \"$1\" && "
                   "! touch \"$1/written\" 2>/dev/null",
                   "sh", (folder / "check-data").string()},
                  "/dev/null");
  return fs::exists(kUnshare) && check.wait() == 0;
}

TEST(IndexCrawlCommand, aCrawlIntoAReadOnlyDataFolderSaysSoAndEndsWithAFailure) {
  const storetest::ScratchFolder scratch;
  if (!readOnlyMountsWork(scratch.path()))
    GTEST_SKIP() << "no read-only mount can be made here (unshare -rm)";
  struct Row {
    const char* name;
    bool indexedBefore;  // an index is there, written by an earlier crawl
  };
  for (const Row& row : {Row{"no index yet", false}, Row{"an index from before", true}}) {
    SCOPED_TRACE(row.name);
    ProgramRun run(scratch / row.name);
    fs::create_directories(run.home());
    for (int i = 0; i < 5; ++i)
      std::ofstream(run.home() / ("note-" + std::to_string(i) + ".txt")) << "garden notes";
    const fs::path data = scratch / row.name / "data";
    fs::create_directories(data);
    if (row.indexedBefore) {
      crawlInto(run, data, /*readOnly=*/false);
      ASSERT_EQ(run.wait(), 0) << run.output("stderr");
      std::ofstream(run.home() / "new.txt") << "new";
    }
    crawlInto(run, data, /*readOnly=*/true);
    EXPECT_EQ(run.wait(), 1) << run.output("stdout") << run.output("stderr");
    EXPECT_THAT(run.output("stderr"), testing::StartsWith("mivora-probe: "));
    EXPECT_THAT(run.output("stderr"),
                testing::HasSubstr("the database " + (data / "mivora-index.sqlite").string()));
    const nlohmann::json answer = nlohmann::json::parse(run.output("stdout"), nullptr, false);
    EXPECT_EQ(answer.value("writeFailed", false), true) << run.output("stdout");
  }
}

}  // namespace
}  // namespace mivora
