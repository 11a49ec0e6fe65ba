#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/OddPdfs.h"
#include "platform/Paths.h"
#include "probe/Probe.h"
#include "store/IndexerTestSupport.h"

namespace mivora {
namespace {

struct ProbeOutput {
  int status;
  std::string out;
  std::string err;
  nlohmann::json json() const { return nlohmann::json::parse(out); }
};

ProbeOutput runProbe(std::vector<std::string> arguments) {
  std::ostringstream out, err;
  const int status = probe::run(arguments, out, err);
  return {status, out.str(), err.str()};
}

std::string fixture(const std::string& name) { return std::string(MIVORA_TEST_FIXTURES) + "/probe/" + name; }

TEST(Probe, candidateIconOfAFolderAndOfAPdf) {
  const auto folder = paths::home() / "Projects";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(runProbe({"candidate-icon", folder.string()}).json()["icon"], "folder");
  EXPECT_EQ(runProbe({"candidate-icon", "/nowhere/Report.PDF"}).json()["icon"], "doc.richtext");
}

// What the document readers give the index of a Word document, and of a PDF that crashes its
// reader: no text, and the one failure-log line naming it.
TEST(Probe, documentTellsTheTextAndTheReadersFailure) {
  const auto word = runProbe({"document", std::string(MIVORA_TEST_FIXTURES) +
                                              "/store/extraction/kickoff.docx"});
  ASSERT_EQ(word.status, 0) << word.err;
  EXPECT_EQ(word.json()["text"]["opening"], "Project Kickoff\nOwner:\tDana\nSecond line\nCell text\n");
  EXPECT_EQ(word.json()["failed"], false);

  const auto folder = indexertest::freshVisibleFolder();
  pdftest::writeOddPdfs(folder, {"cmap-loop"});
  const auto crashing = runProbe({"document", (folder / "cmap-loop.pdf").string()});
  ASSERT_EQ(crashing.status, 0) << crashing.err;
  EXPECT_EQ(crashing.json()["failed"], true);
  ASSERT_EQ(crashing.json()["failures"].size(), 1u) << crashing.out;
  EXPECT_TRUE(crashing.json()["failures"][0].get<std::string>().starts_with(
      "document reader: left out the contents of " + (folder / "cmap-loop.pdf").string()));
}

TEST(Probe, planExecRunsTheExecutorOverFakes) {
  const auto result = runProbe({"plan-exec", "--plan", fixture("newest-screenshot-plan.json"),
                                "--fakes", fixture("two-sources-fakes.json")});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto json = result.json();

  EXPECT_EQ(json["slots"]["sources"], "file_search,clipboard");
  EXPECT_EQ(json["slots"]["target"], "screenshot");
  EXPECT_EQ(json["slots"]["app"], "Firefox");
  EXPECT_EQ(json["intent"]["objectType"], "screenshot");
  EXPECT_EQ(json["intent"]["action"], "showInFinder");
  EXPECT_EQ(json["intent"]["confidence"], 1.0);

  std::vector<std::string> ids;
  for (const auto& candidate : json["candidates"]) ids.push_back(candidate["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"/home/u/Pictures/new.png", "clip::1",
                                           "/home/u/Pictures/old.png"}));
  EXPECT_EQ(json["candidates"][1]["title"], "copied screenshot") << "the faster source wins the id";
}

TEST(Probe, badInvocationsExitWithStatusTwoAndAMessage) {
  const std::vector<std::vector<std::string>> rows = {
      {},
      {"no-such-command"},
      {"candidate-icon"},
      {"plan-exec", "--plan", fixture("newest-screenshot-plan.json")},
      {"plan-exec", "--plan", "/nonexistent.json", "--fakes", fixture("two-sources-fakes.json")},
      {"plan-exec", "--plan", fixture("bad-ordering-plan.json"), "--fakes", fixture("two-sources-fakes.json")},
  };
  for (const auto& arguments : rows) {
    const auto result = runProbe(arguments);
    EXPECT_EQ(result.status, 2) << testing::PrintToString(arguments);
    EXPECT_FALSE(result.err.empty());
    EXPECT_TRUE(result.out.empty());
  }
}

}  // namespace
}  // namespace mivora
