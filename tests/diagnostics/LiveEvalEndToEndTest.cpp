#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/ProgramRun.h"
#include "files/PdfFixture.h"
#include "platform/FileContents.h"
#include "store/ScratchFolder.h"

// The built program, run headless over a small home folder made here, as a user runs it: its
// own process, so its shared services see only this home folder.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using namespace evaltest;

// The home folder every run searches, with its hidden XDG folders.
void makeHome(const fs::path& home) {
  for (const char* hidden : {".local/share", ".config", ".cache", ".local/state"}) {
    fs::create_directories(home / hidden);
  }
  // Outside the folders whose images go through text recognition, which would add seconds.
  write(home / "Screenshots/Screenshot old.png", kPng, secondsAgo(240h));
  write(home / "Screenshots/Screenshot newest.png", kPng, secondsAgo(1h));
  write(home / "Screenshots/Screenshot middle.png", kPng, secondsAgo(72h));
  write(home / "Screenshots/holiday.png", kPng, secondsAgo(30min));

  write(home / "Documents/scan-0042.pdf", pdffixture::document({"Invoice 2041 total due 120 EUR"}),
        secondsAgo(100h));
  write(home / "Documents/letter.pdf", pdffixture::document({"Dear Anna thanks for the visit"}),
        secondsAgo(50h));

  write(home / "Projects/tetris/README.md", "# Tetris\nFalling blocks.\n", secondsAgo(30h));
  write(home / "Projects/tetris/package.json", "{\"name\": \"tetris\"}\n", secondsAgo(30h));
  write(home / "Projects/tetris/src/main.js", "function drop() {}\n", secondsAgo(30h));
  write(home / "Documents/tetris-ideas.txt", "ideas for the game", secondsAgo(200h));

  write(home / "Documents/Reports/weekly-report.txt", "weekly numbers", yesterdayNoon());
  write(home / "Documents/Reports/old-report.txt", "older numbers", secondsAgo(240h));
  write(home / "Documents/report-template.txt", "a template", secondsAgo(960h));
}

// Two runs of two queries each, at the same time: each run waits about two seconds after its
// warm-up and at least about two seconds per query, whatever the query.
class LiveEvalEndToEndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new storetest::ScratchFolder;
    runs_ = new std::vector<ProgramRun>{ProgramRun(*folder_ / "files"),
                                        ProgramRun(*folder_ / "places")};
    const std::vector<std::string> queries = {
        "{\"id\":\"shot\",\"q\":\"latest screenshot\"}\n"
        "{\"id\":\"invoice\",\"q\":\"invoice pdf\"}\n",
        "{\"id\":\"tetris\",\"q\":\"tetris project\"}\n"
        "{\"id\":\"report\",\"q\":\"report from yesterday\"}\n"};
    for (std::size_t i = 0; i < runs_->size(); ++i) {
      ProgramRun& run = (*runs_)[i];
      makeHome(run.home());
      std::ofstream(run.path("queries.jsonl")) << queries[i];
      run.start({"--live-eval", run.path("queries.jsonl").string(),
                 run.path("report.json").string()});
    }
    for (ProgramRun& run : *runs_) {
      statuses_.push_back(run.wait());
      const auto text = fileContents(run.path("report.json"));
      reports_.push_back(text ? Json::parse(*text, nullptr, /*allow_exceptions=*/false) : Json());
    }
  }
  static void TearDownTestSuite() {
    delete runs_;
    runs_ = nullptr;
    delete folder_;
    folder_ = nullptr;
    statuses_.clear();
    reports_.clear();
  }

  // The report row of the query id; fails the test when there is none.
  static const Json& row(const std::string& id) {
    static const Json kNone;
    for (const Json& report : reports_) {
      if (!report.is_array()) continue;
      for (const Json& entry : report) {
        if (entry.value("id", "") == id) return entry;
      }
    }
    ADD_FAILURE() << "no row for " << id;
    return kNone;
  }

  // The path of the row's first result, relative to the home folder it was found in.
  static std::string firstPath(const Json& row) {
    if (!row.contains("results") || row["results"].empty()) return "(no results)";
    const fs::path path = row["results"][0].value("path", "(no path)");
    for (const ProgramRun& run : *runs_) {
      const fs::path relative = path.lexically_relative(run.home());
      if (!relative.empty() && *relative.begin() != "..") return relative.string();
    }
    return path.string();
  }

  static inline storetest::ScratchFolder* folder_ = nullptr;
  static inline std::vector<ProgramRun>* runs_ = nullptr;
  static inline std::vector<std::optional<int>> statuses_;
  static inline std::vector<Json> reports_;
};

TEST_F(LiveEvalEndToEndTest, endsWellAndReportsEveryQueryOnStandardErrorOnly) {
  for (std::size_t i = 0; i < runs_->size(); ++i) {
    const ProgramRun& run = (*runs_)[i];
    const std::string progress = run.output("stderr");
    ASSERT_EQ(statuses_[i], 0) << progress;
    ASSERT_TRUE(reports_[i].is_array()) << progress;
    EXPECT_EQ(reports_[i].size(), 2u);
    EXPECT_EQ(run.output("stdout"), "");
  }
  const std::string progress = (*runs_)[0].output("stderr");
  EXPECT_NE(progress.find("[1/2] latest screenshot → Screenshot newest.png\n"), std::string::npos)
      << progress;
  EXPECT_NE(progress.find("[2/2] invoice pdf → "), std::string::npos) << progress;
}

TEST_F(LiveEvalEndToEndTest, theNewestScreenshotComesFirst) {
  EXPECT_EQ(firstPath(row("shot")), "Screenshots/Screenshot newest.png");
}

TEST_F(LiveEvalEndToEndTest, thePdfWhoseTextSaysInvoiceIsFound) {
  EXPECT_EQ(firstPath(row("invoice")), "Documents/scan-0042.pdf");
}

TEST_F(LiveEvalEndToEndTest, theTetrisProjectFolderIsFound) {
  EXPECT_EQ(firstPath(row("tetris")), "Projects/tetris");
}

TEST_F(LiveEvalEndToEndTest, yesterdaysReportIsFound) {
  EXPECT_EQ(firstPath(row("report")), "Documents/Reports/weekly-report.txt");
}

TEST(LiveEvalProgramTest, aMissingInputEndsWithStatusTwoAndItsAbsolutePath) {
  const storetest::ScratchFolder folder;
  ProgramRun run(folder.path());
  fs::create_directories(run.home());

  run.start({"--live-eval", "no-such-queries.jsonl", run.path("report.json").string()});

  EXPECT_EQ(run.wait(), 2);
  EXPECT_EQ(run.output("stderr"),
            "cannot read " + (fs::current_path() / "no-such-queries.jsonl").string() + "\n");
  EXPECT_EQ(run.output("stdout"), "");
  EXPECT_FALSE(fs::exists(run.path("report.json")));
}

// The file is still refused as a whole, but the message says where and why: the one bad byte
// of a long file is otherwise hard to find.
TEST(LiveEvalProgramTest, anInputWithABadByteNamesItsLineAndEndsWithStatusTwo) {
  const storetest::ScratchFolder folder;
  ProgramRun run(folder.path());
  fs::create_directories(run.home());
  const fs::path input = run.path("queries.jsonl");
  std::ofstream(input, std::ios::binary) << "{\"id\":\"1\",\"q\":\"invoice\"}\n"
                                         << "{\"id\":\"2\",\"q\":\"report\"}\n"
                                         << "{\"id\":\"3\",\"q\":\"caf\xE9\"}\n";

  run.start({"--live-eval", input.string(), run.path("report.json").string()});

  EXPECT_EQ(run.wait(), 2);
  EXPECT_EQ(run.output("stderr"), "cannot read " + input.string() +
                                      ": line 3 is not UTF-8 (at byte 19 of the line)\n");
  EXPECT_FALSE(fs::exists(run.path("report.json")));
}

}  // namespace
}  // namespace mivora
