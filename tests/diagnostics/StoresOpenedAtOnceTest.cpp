#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "diagnostics/ProgramRun.h"
#include "store/ScratchFolder.h"

// Two processes of the program that open its stores at the same moment (a launcher started
// while an evaluation opens them, a launcher taking over from one that is quitting): both start,
// each with its stores on file, whichever comes first.

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace evaltest;
using namespace std::chrono_literals;

// Pairs in all, each on a new home: making a store is where two processes meet the most steps
// that take the file's lock.
constexpr int kPairs = 50;
// Time for both processes of a pair to start before the moment they open the stores at. A
// process that starts later still opens them, just not at that moment.
constexpr auto kStartMargin = 300ms;

// What went wrong with one run of `mivora-probe stores`; empty when it opened every store on
// file and noted no failure.
std::string problemOf(ProgramRun& run) {
  const std::optional<int> status = run.wait();
  if (status != 0) {
    return "it ended with status " + (status ? std::to_string(*status) : "none") + ": " +
           run.output("stderr");
  }
  const Json answer = Json::parse(run.output("stdout"), nullptr, /*allow_exceptions=*/false);
  if (answer.is_discarded() || !answer.contains("records")) return "no answer: " + run.output("stdout");
  if (!answer["failures"].empty()) return "failures: " + answer["failures"].dump();
  if (answer["evidence"].contains("error")) return "evidence store: " + answer["evidence"].dump();
  return {};
}

TEST(StoresOpenedAtOnce, twoProcessesOpeningTheStoresTogetherBothStart) {
  const storetest::ScratchFolder folder;
  int failedRuns = 0;
  std::string firstProblem;
  for (int pair = 0; pair < kPairs; ++pair) {
    const fs::path home = folder / ("home" + std::to_string(pair));
    fs::create_directories(home);
    std::array<std::unique_ptr<ProgramRun>, 2> runs;
    // Both open the stores at one moment of the clock, once both have started, whichever
    // started first.
    const std::string at = std::to_string(
        std::chrono::duration_cast<std::chrono::nanoseconds>(
            (std::chrono::system_clock::now() + kStartMargin).time_since_epoch())
            .count());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      runs[i] = std::make_unique<ProgramRun>(
          folder / ("run" + std::to_string(pair) + "-" + std::to_string(i)), home);
      runs[i]->startTool({MIVORA_PROBE_PATH, "stores", "--at", at}, "/dev/null");
    }
    for (const auto& run : runs) {
      const std::string problem = problemOf(*run);
      if (problem.empty()) continue;
      ++failedRuns;
      if (firstProblem.empty()) firstProblem = "pair " + std::to_string(pair) + ": " + problem;
    }
  }
  EXPECT_EQ(failedRuns, 0) << "runs of " << kPairs << " pairs failed; the first: " << firstProblem;
}

}  // namespace
}  // namespace mivora
