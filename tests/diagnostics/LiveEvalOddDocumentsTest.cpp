#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/ProgramRun.h"
#include "platform/FileContents.h"
#include "platform/OddPdfs.h"
#include "store/ScratchFolder.h"

// The built program started twice in a row over a home holding PDF files made to hurt the PDF
// library from inside, beside ordinary documents: one whose font's CMap names itself (poppler
// recurses until its stack runs out), one whose object stream holds an array that inflates to
// 1 GB (parsed whole as the document opens), and small files claiming tens of millions of
// cross-reference entries or holding a 1 GB string. Each start crawls the home to its end,
// finds every file by name and the ordinary ones by their text, names each odd file once in
// the failure log over both starts, and stays within a few hundred megabytes, its document
// reader included.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace evaltest;

// Far more than the program takes; an allocation past it fails, as on a machine without that
// memory.
constexpr std::size_t kAddressSpace = std::size_t{4} << 30;
// What the program and its reader may hold resident at most, each (the largest of the two).
constexpr long kMostResidentKilobytes = 400 * 1024;

struct Case {
  std::string id;
  std::string query;
  std::string firstPath;  // relative to the home folder
};

// The failure log's lines ("<time> document reader: …") that name the file.
int linesNaming(const ProgramRun& run, const fs::path& file) {
  std::ifstream log(run.home() / ".local/state/orvanta/failures.log");
  int count = 0;
  for (std::string line; std::getline(log, line);) {
    count += line.find(" document reader: ") != std::string::npos &&
             line.find(file.string()) != std::string::npos;
  }
  return count;
}

// Writes the odd shapes under the names given, and the ordinary documents.
void makeHome(const fs::path& home, const std::vector<std::pair<std::string, std::string>>& odd) {
  const fs::path made = home / "made";
  pdftest::writeOddPdfs(made, [&] {
    std::vector<std::string> shapes;
    for (const auto& [shape, name] : odd) shapes.push_back(shape);
    return shapes;
  }());
  for (const auto& [shape, name] : odd) {
    fs::create_directories((home / name).parent_path());
    fs::rename(made / (shape + ".pdf"), home / name);
  }
  fs::remove_all(made);
  for (const char* hidden : {".local/share", ".local/state", ".config", ".cache"}) {
    fs::create_directories(home / hidden);
  }
  write(home / "Documents/notes.txt", "garden notes", secondsAgo(std::chrono::hours(2)));
  const fs::path fixtures = fs::path(MIVORA_TEST_FIXTURES) / "store/extraction";
  fs::copy_file(fixtures / "REPORT.PDF", home / "Documents/REPORT.PDF");
  fs::copy_file(fixtures / "memo.rtf", home / "Documents/memo.rtf");
}

void writeQueries(const ProgramRun& run, const std::vector<Case>& cases) {
  std::ofstream queries(run.path("queries.jsonl"));
  for (const Case& query : cases) {
    queries << Json{{"id", query.id}, {"q", query.query}}.dump() << "\n";
  }
}

// Runs the program over the home twice; each start ends well and shows each case's file first.
void runTwice(ProgramRun& run, const std::vector<Case>& cases,
              const std::vector<fs::path>& oddFiles) {
  writeQueries(run, cases);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const std::string report = "report-" + std::to_string(start) + ".json";
    run.startWithin(kAddressSpace,
                    {"--live-eval", run.path("queries.jsonl").string(), run.path(report).string()});
    ASSERT_EQ(run.wait(), 0) << run.output("stderr");
    EXPECT_LT(run.peakResidentKilobytes(), kMostResidentKilobytes);
    const auto text = fileContents(run.path(report));
    const Json rows = text ? Json::parse(*text, nullptr, /*allow_exceptions=*/false) : Json();
    for (const Case& query : cases) {
      EXPECT_EQ(firstShownPath(rows, query.id, run.home()), query.firstPath) << query.query;
    }
    // Named once, at the first start: the second one does not read it again.
    for (const fs::path& odd : oddFiles) EXPECT_EQ(linesNaming(run, odd), 1) << odd;
  }
}

const std::vector<Case> kOrdinaryCases = {
    {"notes", "garden notes", "Documents/notes.txt"},
    {"pdf-text", "pagemarker03", "Documents/REPORT.PDF"},
    {"rtf-text", "naïve price", "Documents/memo.rtf"},
};

TEST(LiveEvalOddDocuments, documentsThatCrashOrAbortTheirReaderAreFoundByNameAtEveryStart) {
  const storetest::ScratchFolder folder;
  ProgramRun run(folder / "crashing");
  makeHome(run.home(), {{"cmap-loop", "Downloads/harbour-invoice.pdf"},
                        {"array-bomb", "Documents/tidal-statement.pdf"}});
  std::vector<Case> cases = kOrdinaryCases;
  cases.push_back({"cmap-loop", "harbour invoice", "Downloads/harbour-invoice.pdf"});
  cases.push_back({"array-bomb", "tidal statement", "Documents/tidal-statement.pdf"});
  runTwice(run, cases,
           {run.home() / "Downloads/harbour-invoice.pdf", run.home() / "Documents/tidal-statement.pdf"});
}

TEST(LiveEvalOddDocuments, documentsClaimingGigabytesKeepTheProgramAndItsReaderSmall) {
  const storetest::ScratchFolder folder;
  ProgramRun run(folder / "claiming");
  makeHome(run.home(), {{"xref-claim", "Documents/claimed-ledger.pdf"},
                        {"xref-stream-claim", "Documents/streamed-ledger.pdf"},
                        {"string-bomb", "Documents/long-string.pdf"}});
  std::vector<Case> cases = kOrdinaryCases;
  cases.push_back({"xref-claim", "claimed ledger", "Documents/claimed-ledger.pdf"});
  cases.push_back({"xref-stream-claim", "streamed ledger", "Documents/streamed-ledger.pdf"});
  cases.push_back({"string-bomb", "long string", "Documents/long-string.pdf"});
  // The cross-reference stream's claim is refused as the document opens, which is no failure.
  runTwice(run, cases,
           {run.home() / "Documents/claimed-ledger.pdf", run.home() / "Documents/long-string.pdf"});
}

}  // namespace
}  // namespace mivora
