#include <gtest/gtest.h>

#include "files/ProviderTestSupport.h"
#include "probe/Commands.h"

namespace mivora {
namespace {

using providertest::ProviderHome;

TEST(FilesCommand, printsTheIndexedCandidatesOfTheKeywordsWithTheirScores) {
  const ProviderHome place;
  const std::string pdf = place.write("Documents/tax-invoice.pdf", "not really a pdf");
  const std::string text = place.write("Documents/invoice-notes.txt", "notes");
  place.write("Documents/holiday.txt", "beach");

  const nlohmann::json all =
      probe::filesCommand({"files", "invoice", "--home", place.home.string()});
  const nlohmann::json pdfs =
      probe::filesCommand({"files", "--kind", "pdf", "invoice", "--home", place.home.string()});

  EXPECT_EQ(all["keywords"], nlohmann::json{"invoice"});
  EXPECT_TRUE(all["indexed"]);
  ASSERT_EQ(all["candidates"].size(), 2u);
  for (const nlohmann::json& candidate : all["candidates"]) {
    EXPECT_GT(candidate["score"].get<double>(), 0.0) << candidate.dump();
    EXPECT_EQ(candidate["localScore"], 0.0);
  }
  ASSERT_EQ(pdfs["candidates"].size(), 1u);
  EXPECT_EQ(pdfs["candidates"][0]["id"], pdf);
  EXPECT_EQ(pdfs["kind"], "pdf");
}

TEST(FilesCommand, waitingForAPathThatAlreadyAnswersEndsAtOnce) {
  const ProviderHome place;
  const std::string note = place.write("Documents/newnote.md", "fresh");
  const nlohmann::json result =
      probe::filesCommand({"files", "newnote", "--home", place.home.string(), "--wait-for", note,
                           "--ready-file", (place.folder / "ready").string()});
  EXPECT_TRUE(result["waitedFor"]["found"]);
  EXPECT_TRUE(std::filesystem::exists(place.folder / "ready"));
}

TEST(FilesCommand, wrongInvocationsAreUsageErrors) {
  const ProviderHome place;
  const std::vector<probe::Arguments> wrong = {
      {"files"},
      {"files", "--home", place.home.string()},
      {"files", "-- !", "--home", place.home.string()},
      {"files", "x", "--home", (place.folder / "missing").string()},
      {"files", "x", "--kind", "spreadsheet", "--home", place.home.string()},
      {"files", "x", "--timeout", "0", "--home", place.home.string()},
      {"files", "x", "--home"},
  };
  for (const auto& arguments : wrong) {
    EXPECT_THROW(probe::filesCommand(arguments), probe::UsageError)
        << nlohmann::json(arguments).dump();
  }
}

}  // namespace
}  // namespace mivora
