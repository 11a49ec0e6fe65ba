#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/ProgramRun.h"
#include "platform/FileContents.h"
#include "store/ScratchFolder.h"

// The built program asked a request of one very long word, as a user who pastes a hash, a
// token, a log line or an identifier: within an address space of 1 GB it answers, "No results"
// for a word nothing holds, and the rows its first words find for a request that begins with
// words the home holds. A step whose memory grows with the square of the word's length runs
// out of that space long before the word's end.

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace evaltest;

constexpr std::size_t kAddressSpace = std::size_t{1} << 30;
// Memory a long request may hold beyond a short one's, generously: a step that grows with the
// square of the word's length holds several times this.
constexpr long kMostMoreMemoryKilobytes = 200 * 1024;
// Characters of each long word: a tenth of this word's one-edit spellings alone fill the space.
constexpr std::size_t kWordCharacters = 100'000;

std::string repeatedTo(const std::string& piece, std::size_t characters,
                       std::size_t charactersPerPiece) {
  std::string text;
  for (std::size_t made = 0; made < characters; made += charactersPerPiece) text += piece;
  return text;
}

struct LongRequest {
  const char* name;
  std::string query;
  // The first row's path, relative to the home; empty when the answer is "No results".
  std::string firstPath;
};

void PrintTo(const LongRequest& request, std::ostream* out) { *out << request.name; }

const std::vector<LongRequest> kRequests = {
    {"letters", std::string(kWordCharacters, 'a'), ""},
    {"hexadecimal", repeatedTo("3f9a0c7be14d5862", kWordCharacters, 16), ""},
    {"accentedLetters", repeatedTo("\xC3\xA9", kWordCharacters, 1), ""},
    {"cyrillicLetters", repeatedTo("\xD0\xB6", kWordCharacters, 1), ""},
    {"camelCaseIdentifier", repeatedTo("fooBarBaz", kWordCharacters, 9), ""},
    {"snakeCaseIdentifier", repeatedTo("foo_bar_baz_", kWordCharacters, 12), ""},
    {"manyWords", repeatedTo("lorem ", kWordCharacters, 6), ""},
    {"firstWordsThenLongWord", "harbour lease " + std::string(kWordCharacters, 'x'),
     "Documents/harbour-lease-renewal.txt"},
};

// A small home: notes and a code project, so the files, their text, code search and the
// names of applications all have something to match a word against.
void makeHome(const fs::path& home) {
  for (const char* hidden : {".local/share", ".config", ".cache", ".local/state"}) {
    fs::create_directories(home / hidden);
  }
  write(home / "Documents/harbour-lease-renewal.txt", "the lease of the harbour office\n",
        secondsAgo(std::chrono::hours(2)));
  write(home / "Documents/garden-notes.txt", "tomatoes, basil and a fig tree\n",
        secondsAgo(std::chrono::hours(3)));
  write(home / "Projects/ledger/src/ledger_book.py",
        "class LedgerBook:\n    def compute_balance(self, start):\n        return start\n",
        secondsAgo(std::chrono::hours(4)));
  write(home / "Projects/ledger/README.md", "# Ledger\nA small book of accounts.\n",
        secondsAgo(std::chrono::hours(5)));
  write(home / ".bash_history", "ls -la\ngit status\nmake test\n",
        secondsAgo(std::chrono::hours(1)));
}

std::string lastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  return text.substr(text.rfind('\n', end) + 1);
}

// The program's answer to one request, asked alone in a run within the address space; the
// run's exit status is checked, its peak memory kept in `run`.
Json answerOf(ProgramRun& run, const std::string& query) {
  std::ofstream(run.path("queries.jsonl")) << Json{{"id", "q"}, {"q", query}}.dump() << "\n";
  run.startWithin(kAddressSpace, {"--live-eval", run.path("queries.jsonl").string(),
                                  run.path("report.json").string()});
  EXPECT_EQ(run.wait(), 0) << run.output("stderr").substr(0, 2000);
  const auto text = fileContents(run.path("report.json"));
  const Json report = Json::parse(text.value_or(""), nullptr, /*allow_exceptions=*/false);
  if (!report.is_array() || report.size() != 1) return Json::object();
  return report[0];
}

class LiveEvalLongRequestsTest : public ::testing::TestWithParam<LongRequest> {};

TEST_P(LiveEvalLongRequestsTest, answerWithinTheMemoryOfAShortOne) {
  const LongRequest& request = GetParam();
  const storetest::ScratchFolder folder;
  ProgramRun run(folder / "run");
  makeHome(run.home());
  // The short request's run crawls the home; the long one's finds the index made.
  answerOf(run, "harbour lease");
  const long shortPeak = run.peakResidentKilobytes();

  const Json answer = answerOf(run, request.query);
  // Nothing was got past on the way: no step ran out of memory and answered with less.
  EXPECT_NE(run.output("stderr").find("failures got past: none"), std::string::npos)
      << lastLine(run.output("stderr"));
  EXPECT_LT(run.peakResidentKilobytes() - shortPeak, kMostMoreMemoryKilobytes)
      << "kilobytes held at most, beside " << shortPeak << " for a short request";
  // Its search ended: the rows are its answer, not what an earlier query left on screen.
  EXPECT_TRUE(answer.value("settled", false));
  const Json results = answer.value("results", Json::array());
  if (request.firstPath.empty()) {
    EXPECT_TRUE(results.empty()) << results.dump().substr(0, 2000);
    EXPECT_EQ(answer.value("status", ""), "No results");
  } else {
    ASSERT_FALSE(results.empty()) << answer.value("status", "");
    EXPECT_EQ(fs::path(results.front().value("path", "")).lexically_relative(run.home()),
              fs::path(request.firstPath))
        << results.dump().substr(0, 2000);
  }
}

// Relative to the home, the paths of an answer's rows.
std::vector<fs::path> pathsOf(const Json& answer, const fs::path& home) {
  std::vector<fs::path> paths;
  for (const Json& row : answer.value("results", Json::array())) {
    paths.push_back(fs::path(row.value("path", "")).lexically_relative(home));
  }
  return paths;
}

bool holds(const std::vector<fs::path>& paths, const fs::path& path) {
  return std::ranges::find(paths, path) != paths.end();
}

// A request of about 2,000 characters of words the home lacks, as a pasted paragraph: a word
// without hits is widened by its near words only while the request's budget of look-ups for
// them lasts, so its first misspelt word finds its file and one typed after hundreds of unknown
// words is not widened, though alone it finds its file.
TEST(LiveEvalManyUnknownWords, onlyTheFirstWordsOfALongRequestAreWidenedByTheirNearWords) {
  const storetest::ScratchFolder folder;
  ProgramRun run(folder / "run");
  makeHome(run.home());
  answerOf(run, "harbour lease");  // crawls the home
  // Different four-letter words beginning with letters no word of the home begins with.
  std::string query = "harbuor";
  for (char second = 'a'; second <= 'z'; ++second) {
    for (char third = 'a'; third <= 'o'; ++third) query += std::string(" zq") + second + third;
  }
  query += " gardne";
  ASSERT_GE(query.size(), 1900u);

  const Json answer = answerOf(run, query);
  EXPECT_TRUE(answer.value("settled", false));
  const std::vector<fs::path> paths = pathsOf(answer, run.home());
  EXPECT_TRUE(holds(paths, "Documents/harbour-lease-renewal.txt")) << answer.dump().substr(0, 2000);
  EXPECT_FALSE(holds(paths, "Documents/garden-notes.txt")) << answer.dump().substr(0, 2000);
  EXPECT_TRUE(holds(pathsOf(answerOf(run, "gardne"), run.home()), "Documents/garden-notes.txt"));
}

INSTANTIATE_TEST_SUITE_P(LiveEvalLongRequests, LiveEvalLongRequestsTest,
                         ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mivora
