#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "DamagedDatabase.h"
#include "core/sqlite/SQLiteDatabase.h"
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

TEST(IndexQueryCommand, printsTheMatchesOfOneOrSeveralTermsBestFirst) {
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
  EXPECT_TRUE(one["elapsedMs"].is_number());

  const nlohmann::json all =
      probe::indexCommand({"index", "query", "--limit", "5", "tax", "rep", "--db", file.string()});
  EXPECT_EQ(all["terms"], (nlohmann::json{"tax", "rep"}));
  ASSERT_EQ(all["matches"].size(), 1u);
  EXPECT_EQ(all["matches"][0]["name"], "invoice-march.pdf");
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// The file is read where it is: an index stays byte for byte as it was with nothing created
// beside it, a damaged one is reported as unreadable and never started afresh, and a file that is
// no index of this version is named as such, never rebuilt.
TEST(IndexQueryCommand, neverAltersTheFileItReadsNorCreatesAnyBesideIt) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    int matches;  // -1: refused as no index of this version
  };
  const auto index = [](const fs::path& file) {
    MivoraStore store(file);
    store.upsert({storetest::entry("/docs/invoice.pdf", "tax report")}, 1);
  };
  const std::vector<Case> cases = {
      {"an index", index, 1},
      {"a damaged index",
       [&index](const fs::path& file) {
         index(file);
         testenv::damageTable(file, "files");
       },
       0},
      {"an index of an older version",
       [&index](const fs::path& file) {
         index(file);
         SQLiteDatabase(file.string()).run("UPDATE meta SET value = '2' WHERE key = 'schema'");
       },
       -1},
      {"not a database", [](const fs::path& file) { std::ofstream(file) << "not a database"; },
       -1},
  };
  for (const Case& c : cases) {
    const fs::path file = storetest::freshFolder() / "index.sqlite";
    c.make(file);
    const std::string before = contentsOf(file);
    const probe::Arguments arguments = {"index", "query", "--db", file.string(), "invoice"};

    if (c.matches >= 0) {
      EXPECT_EQ(probe::indexCommand(arguments)["matches"].size(), std::size_t(c.matches)) << c.name;
    } else {
      EXPECT_THROW(probe::indexCommand(arguments), probe::UsageError) << c.name;
    }
    EXPECT_EQ(contentsOf(file), before) << c.name;
    EXPECT_EQ(namesIn(file.parent_path()), std::set<std::string>{"index.sqlite"}) << c.name;
  }
}

// While the program has the index open, its latest batch may still sit in the write-ahead
// log: the probe reads it there, and the database file stays as it was.
TEST(IndexQueryCommand, readsWhatTheRunningProgramWroteLast) {
  const fs::path file = storetest::freshFolder() / "index.sqlite";
  MivoraStore running(file);
  running.upsert({storetest::entry("/docs/invoice.pdf", "tax report")}, 1);
  const std::string before = contentsOf(file);
  running.upsert({storetest::entry("/docs/invoice-april.pdf", "tax report")}, 2);

  const nlohmann::json result =
      probe::indexCommand({"index", "query", "--db", file.string(), "invoice"});

  EXPECT_EQ(result["matches"].size(), 2u);
  EXPECT_EQ(contentsOf(file), before);
}

TEST(IndexQueryCommand, wrongInvocationsAreUsageErrors) {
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
