#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/ProgramRun.h"
#include "platform/Eventually.h"
#include "platform/HungStorage.h"
#include "store/ScratchFolder.h"

// The built program started twice over a home holding a share one folder of which never lists
// (a FUSE folder whose listing waits while a flag file exists, as a stale network mount): each
// start finds a file of the local disk by its exact name. A program with a thread the kernel
// keeps waiting on the share cannot end before the share answers; the test lets it answer at
// its end.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace evaltest;

constexpr const char* kSoughtName = "harbour-lease-renewal.txt";
// Far below "until the share goes away"; a first crawl waits its reader's patience.
constexpr auto kShortCommandPatience = std::chrono::seconds(60);

TEST(LiveEvalHungStorage, aShareFolderThatNeverListsLeavesTheLocalFilesFoundAtEveryStart) {
  const storetest::ScratchFolder folder;
  const fs::path home = folder / "home";
  fs::create_directories(home / "Documents");
  std::ofstream(home / "Documents" / kSoughtName) << "the lease of the harbour office\n";
  const fs::path shown = folder / "shown";
  fs::create_directories(shown / "backup/2019");
  std::ofstream(shown / "backup/2019/ledger.txt") << "the ledger of 2019\n";
  const fs::path flag = folder / "stalled";
  std::ofstream(flag) << "stalled\n";
  std::string whyNot;
  const auto share =
      platformtest::HungStorage::mirror(home / "mnt", shown, flag, {"backup/2019"}, whyNot);
  if (!share) GTEST_SKIP() << whyNot;

  std::array<std::unique_ptr<ProgramRun>, 2> runs;
  // However the test ends, the share answers before the runs are waited for.
  struct Answering {
    fs::path flag;
    ~Answering() {
      std::error_code ignored;
      fs::remove(flag, ignored);
    }
  } answering{flag};
  for (std::size_t start = 0; start < runs.size(); ++start) {
    SCOPED_TRACE(start == 0 ? "the first start" : "the next start");
    runs[start] = std::make_unique<ProgramRun>(folder / ("run" + std::to_string(start)), home);
    ProgramRun& run = *runs[start];
    std::ofstream(run.path("queries.jsonl"))
        << Json{{"id", "sought"}, {"q", kSoughtName}}.dump() << "\n";
    run.start({"--live-eval", run.path("queries.jsonl").string(),
               run.path("report.json").string()});
    const bool answered = platformtest::eventually(
        [&] { return !reportTitles(run.output("report.json")).empty() || !run.running(); },
        kPatience);
    ASSERT_TRUE(answered) << "no answer while the share does not list:\n"
                          << run.output("stderr");
    const std::vector<std::string> found = reportTitles(run.output("report.json"));
    ASSERT_FALSE(found.empty()) << run.output("report.json") << run.output("stderr");
    EXPECT_EQ(found.front(), kSoughtName) << run.output("report.json");
  }
  fs::remove(flag);
  for (const auto& run : runs) EXPECT_EQ(run->wait(), 0) << run->output("stderr");
}

// Short commands over a home holding a share that stopped answering (reads of its file never
// come, as on an sshfs whose server went away) end once their work is done, start after start,
// whatever index they use: the share is looked at by a helper process, never by a thread of the
// program. The first read left a page of the file locked; opening the file again waits for it
// where no signal reaches, and a program with a thread waiting there cannot end.
TEST(LiveEvalHungStorage, shortCommandsEndOnceTheirWorkIsDoneWhileAShareIsStopped) {
  const storetest::ScratchFolder folder;
  const fs::path home = folder / "home";
  fs::create_directories(home / "Documents");
  std::ofstream(home / "Documents" / kSoughtName) << "the lease of the harbour office\n";
  std::string whyNot;
  auto share = platformtest::HungStorage::mount(home / "Documents/share", {"report.pdf"}, whyNot,
                                                /*cached=*/true);
  if (!share) GTEST_SKIP() << whyNot;
  // Whether the run ended in time; one that did not is ended with the share (a program stuck
  // on it cannot end before), so the test goes on to tell it.
  const auto endsInTime = [&share](ProgramRun& run) {
    const bool ended =
        platformtest::eventually([&run] { return !run.running(); }, kShortCommandPatience);
    if (!ended) share.reset();
    return ended;
  };

  const fs::path index = folder / "index.sqlite";
  for (int crawl = 0; crawl < 3; ++crawl) {
    SCOPED_TRACE("crawl " + std::to_string(crawl));
    ProgramRun run(folder / ("crawl" + std::to_string(crawl)), home);
    const auto started = std::chrono::steady_clock::now();
    run.startTool({MIVORA_PROBE_PATH, "index", "crawl", "--home", home.string(), "--db",
                   index.string()},
                  "/dev/null");
    ASSERT_TRUE(endsInTime(run)) << "the crawl did not end while the share is stopped\n"
                                 << run.output("stderr");
    EXPECT_EQ(run.wait(), 0) << run.output("stderr");
    RecordProperty("crawl" + std::to_string(crawl) + "Ms",
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - started)
                                      .count()));
  }

  ProgramRun run(folder / "eval", home);
  std::ofstream(run.path("queries.jsonl"))
      << Json{{"id", "sought"}, {"q", kSoughtName}}.dump() << "\n";
  run.start({"--live-eval", run.path("queries.jsonl").string(),
             run.path("report.json").string()});
  ASSERT_TRUE(endsInTime(run)) << "the run did not end while the share is stopped\n"
                               << run.output("stderr");
  EXPECT_EQ(run.wait(), 0) << run.output("stderr");
  const std::vector<std::string> found = reportTitles(run.output("report.json"));
  ASSERT_FALSE(found.empty()) << run.output("report.json") << run.output("stderr");
  EXPECT_EQ(found.front(), kSoughtName);
}

}  // namespace
}  // namespace mivora
