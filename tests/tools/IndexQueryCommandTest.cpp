#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/store/MivoraStore.h"
#include "probe/Commands.h"
#include "store/StoreTestSupport.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(IndexQueryCommand, PrintsTheMatchesOfOneOrSeveralTermsBestFirst) {
  const fs::path file = storetest::freshFolder() / "index.sqlite";
  {
    MivoraStore store(file);
    store.upsert({storetest::entry("/docs/invoice-march.pdf", "tax report", storetest::at(100)),
                  storetest::entry("/docs/notes.txt", "invoices and taxes")},
                 1);
  }
  const nlohmann::json one =
      probe::indexCommand({"index", "query", "--db", file.string(), "invoice"});
  ASSERT_EQ(one["matches"].size(), 2u);
  EXPECT_EQ(one["matches"][0]["path"], "/docs/invoice-march.pdf") << "a name hit ranks first";
  EXPECT_EQ(one["matches"][0]["modified"], 100.0);
  EXPECT_EQ(one["matches"][1]["path"], "/docs/notes.txt");

  const nlohmann::json all =
      probe::indexCommand({"index", "query", "--limit", "5", "tax", "rep", "--db", file.string()});
  EXPECT_EQ(all["terms"], (nlohmann::json{"tax", "rep"}));
  ASSERT_EQ(all["matches"].size(), 1u);
  EXPECT_EQ(all["matches"][0]["name"], "invoice-march.pdf");
}

TEST(IndexQueryCommand, NeverAltersTheFileItReads) {
  const fs::path file = storetest::freshFolder() / "notes.txt";
  std::ofstream(file) << "not a database";
  const nlohmann::json result = probe::indexCommand({"index", "query", "--db", file.string(), "x"});
  EXPECT_TRUE(result["matches"].empty());
  EXPECT_EQ(contentsOf(file), "not a database");
}

TEST(IndexQueryCommand, WrongInvocationsAreUsageErrors) {
  const fs::path file = storetest::freshFolder() / "index.sqlite";
  const MivoraStore created(file);
  const std::vector<probe::Arguments> wrong = {
      {"index"},
      {"index", "list", "--db", file.string(), "x"},
      {"index", "query", "x"},
      {"index", "query", "--db", file.string()},
      {"index", "query", "--db", (file.parent_path() / "missing.sqlite").string(), "x"},
      {"index", "query", "--db", file.string(), "--limit", "0", "x"},
      {"index", "query", "--db", file.string(), "x", "--limit"},
  };
  for (const auto& arguments : wrong) {
    EXPECT_THROW(probe::indexCommand(arguments), probe::UsageError)
        << nlohmann::json(arguments).dump();
  }
}

}  // namespace
}  // namespace mivora
