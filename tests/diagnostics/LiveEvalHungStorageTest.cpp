#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/ProgramRun.h"
#include "platform/Eventually.h"
#include "platform/FileContents.h"
#include "core/store/MivoraStore.h"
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

// However the test ends, the share answers before the runs are waited for.
struct Answering {
  fs::path flag;
  ~Answering() {
    std::error_code ignored;
    fs::remove(flag, ignored);
  }
};

// The titles a report's answer to the query `id` lists.
std::vector<std::string> titlesOf(const std::string& report, const std::string& id) {
  std::vector<std::string> titles;
  const Json answers = Json::parse(report, nullptr, /*allow_exceptions=*/false);
  if (!answers.is_array()) return titles;
  for (const Json& answer : answers) {
    if (answer.value("id", "") != id) continue;
    for (const Json& result : answer.value("results", Json::array()))
      titles.push_back(result.value("title", ""));
  }
  return titles;
}

bool lists(const std::vector<std::string>& titles, const std::string& title) {
  return std::ranges::find(titles, title) != titles.end();
}

// The failure log's lines that say a storage did not answer.
std::vector<std::string> storageLines(const ProgramRun& run) {
  std::vector<std::string> lines;
  std::istringstream log(
      fileContents(run.home() / ".local/state/orvanta/failures.log").value_or(""));
  for (std::string line; std::getline(log, line);) {
    if (line.find("did not answer") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// Runs the queries (id and words) through `--live-eval`; false when no report came while the
// program ran.
bool liveEval(ProgramRun& run, const std::vector<std::pair<std::string, std::string>>& queries) {
  std::ofstream input(run.path("queries.jsonl"));
  for (const auto& [id, words] : queries) input << Json{{"id", id}, {"q", words}}.dump() << "\n";
  input.close();
  run.start({"--live-eval", run.path("queries.jsonl").string(), run.path("report.json").string()});
  return platformtest::eventually(
      [&] {
        const Json report = Json::parse(run.output("report.json"), nullptr, false);
        return (report.is_array() && report.size() == queries.size()) || !run.running();
      },
      kPatience);
}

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
  const Answering answering{flag};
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

// A share in the home whose server went away as a whole (its root, lookups, attributes and reads
// wait, as a hard NFS or sshfs mount's), crawled while it answered. A start with it stopped
// judges only the share waiting, not the storage of the home that holds its mount point: a
// note written meanwhile is indexed, search after search lists the share's files by name, the
// local files are found, and the failure log names the share alone.
TEST(LiveEvalHungStorage, aShareStoppedAsAWholeCostsOnlyItsOwnFilesAndIsFoundByName) {
  const storetest::ScratchFolder folder;
  const fs::path home = folder / "home";
  fs::create_directories(home / "Documents");
  std::ofstream(home / "Documents" / kSoughtName) << "the lease of the harbour office\n";
  const fs::path shown = folder / "shown";
  fs::create_directories(shown / "surveys");
  std::ofstream(shown / "surveys/quayside-survey-2019.txt") << "the survey of 2019\n";
  std::ofstream(shown / "quayside-survey-2020.txt") << "the survey of 2020\n";
  const fs::path flag = folder / "stalled";
  std::string whyNot;
  const auto share = platformtest::HungStorage::mirror(home / "nas", shown, flag, {"."}, whyNot,
                                                       /*attributesWait=*/true);
  if (!share) GTEST_SKIP() << whyNot;
  const Answering answering{flag};

  ProgramRun answered(folder / "answered", home);
  ASSERT_TRUE(liveEval(answered, {{"share", "quayside survey"}})) << answered.output("stderr");
  ASSERT_TRUE(lists(titlesOf(answered.output("report.json"), "share"), "quayside-survey-2019.txt"))
      << answered.output("report.json");
  ASSERT_EQ(answered.wait(), 0) << answered.output("stderr");

  std::ofstream(flag) << "stalled\n";
  std::ofstream(home / "Documents" / "tide-tables-note.txt") << "written while the share stopped\n";
  ProgramRun stopped(folder / "stopped", home);
  const std::vector<std::pair<std::string, std::string>> queries = {
      {"share-1", "quayside survey"}, {"share-2", "quayside survey 2020"},
      {"share-3", "quayside"},        {"local", kSoughtName},
      {"note", "tide tables note"},   {"share-4", "quayside survey"}};
  ASSERT_TRUE(liveEval(stopped, queries)) << stopped.output("stderr");
  const std::string report = stopped.output("report.json");
  for (const char* id : {"share-1", "share-2", "share-3", "share-4"}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(lists(titlesOf(report, id), "quayside-survey-2020.txt")) << report;
  }
  EXPECT_TRUE(lists(titlesOf(report, "share-1"), "quayside-survey-2019.txt")) << report;
  EXPECT_TRUE(lists(titlesOf(report, "local"), kSoughtName)) << report;
  EXPECT_TRUE(lists(titlesOf(report, "note"), "tide-tables-note.txt")) << report;
  const std::vector<std::string> lines = storageLines(stopped);
  EXPECT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_NE(line.find("the storage at " + (home / "nas").string() + " "), std::string::npos)
        << line;
  }
  fs::remove(flag);
  EXPECT_EQ(stopped.wait(), 0) << stopped.output("stderr");
}

// A crawl in a share more folders deep than the walk keeps open, whose server goes away while
// the crawl is at the deepest folder: the walk, coming back up, does not wait to open the
// share's folders again; the crawl ends and indexes the local files.
TEST(LiveEvalHungStorage, aCrawlStoppedDeepInAShareEndsAndIndexesWhatLiesAfterIt) {
  const storetest::ScratchFolder folder;
  ProgramRun run(folder.path());
  const fs::path home = run.home();
  const fs::path shown = folder / "shown";
  // Each level holds a file listed after the level below it, so the walk, coming back up,
  // has to open the levels it closed again.
  std::string deepest;
  for (int level = 1; level <= 40; ++level) {
    deepest += (level == 1 ? "" : "/") + std::string(level < 10 ? "L0" : "L") +
               std::to_string(level);
    fs::create_directories(shown / deepest);
    std::ofstream(shown / deepest / "next-to-level.txt") << "beside level " << level << "\n";
  }
  for (const char* local : {"Documents", "Music", "Pictures", "Projects", "Zeta"}) {
    fs::create_directories(home / local);
    std::ofstream(home / local / (std::string(local) + "-after.txt")) << "a local file\n";
  }
  const fs::path flag = folder / "stalled";
  std::string whyNot;
  const auto share = platformtest::HungStorage::mirror(home / "deepnas", shown, flag, {"."},
                                                       whyNot, /*attributesWait=*/true, deepest);
  if (!share) GTEST_SKIP() << whyNot;
  const Answering answering{flag};
  const fs::path index = folder / "index.sqlite";
  run.startTool({MIVORA_PROBE_PATH, "index", "crawl", "--home", home.string(), "--db",
                 index.string()},
                "/dev/null");
  const bool ended = platformtest::eventually(
      [&] { return Json::parse(run.output("stdout"), nullptr, false).is_object() || !run.running(); },
      kPatience);
  ASSERT_TRUE(ended) << "the crawl waited on the share";
  ASSERT_TRUE(fs::exists(flag)) << "the share never stopped";
  const Json crawl = Json::parse(run.output("stdout"), nullptr, false);
  ASSERT_TRUE(crawl.is_object()) << run.output("stdout") << run.output("stderr");
  EXPECT_GE(crawl.value("waitingOnStorage", 0), 1) << crawl.dump();
  fs::remove(flag);
  EXPECT_EQ(run.wait(), 0) << run.output("stderr");

  const std::unique_ptr<MivoraStore> store = MivoraStore::openReadOnly(index);
  ASSERT_TRUE(store);
  for (const char* local : {"Documents", "Music", "Pictures", "Projects", "Zeta"}) {
    const std::string path = MivoraStore::canonical(
        (home / local / (std::string(local) + "-after.txt")).string());
    EXPECT_TRUE(store->record(path)) << path;
  }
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
