#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/model/Url.h"
#include "core/store/MivoraStore.h"
#include "platform/Paths.h"
#include "platform/linux/PosixProcessRunner.h"
#include "probe/Commands.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kInstalledEmailPackage = "/usr/lib/python3.11/email";

// A home holding a copy of Python's installed `email` package, crawled into an index.
class CodeCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::is_directory(kInstalledEmailPackage)) return;
    std::string pattern = (paths::home() / "code-fixture-XXXXXX").string();
    home_ = new fs::path(fs::path(mkdtemp(pattern.data())) / "home");
    package_ = new fs::path(*home_ / "Projects" / "mailer" / "email");
    fs::create_directories(package_->parent_path());
    // The manifest makes the folder a project, whose source files the crawl cuts into chunks.
    std::ofstream(package_->parent_path() / "pyproject.toml") << "[project]\nname = \"mailer\"\n";
    fs::copy(kInstalledEmailPackage, *package_, fs::copy_options::recursive);
    fs::remove_all(*package_ / "__pycache__");
    fs::remove_all(*package_ / "mime" / "__pycache__");
    database_ = new fs::path(home_->parent_path() / "index.sqlite");
    probe::indexCrawlCommand({"index", "crawl", "--home", home_->string(), "--db",
                              database_->string()});
  }
  static void TearDownTestSuite() {
    delete home_;
    delete package_;
    delete database_;
    home_ = package_ = database_ = nullptr;
  }
  void SetUp() override {
    if (!database_) GTEST_SKIP() << "Python's email package is not installed";
  }

  // file → the lines on which `grep -rnw` finds the word in the package's Python files.
  static std::map<std::string, std::set<int>> grepped(const std::string& word) {
    const auto result = PosixProcessRunner().run(
        {"grep", "-rnw", "--include=*.py", word, package_->string()}, {});
    std::map<std::string, std::set<int>> lines;
    std::istringstream output(result.output);
    for (std::string line; std::getline(output, line);) {
      const auto first = line.find(':');
      const auto second = line.find(':', first + 1);
      lines[line.substr(0, first)].insert(std::stoi(line.substr(first + 1, second - first - 1)));
    }
    return lines;
  }

  static inline fs::path* home_ = nullptr;
  static inline fs::path* package_ = nullptr;
  static inline fs::path* database_ = nullptr;
};

TEST_F(CodeCommandTest, whereASymbolIsUsedMatchesWhatGrepFinds) {
  const json answer = probe::codeCommand(
      {"code", "answer", "--db", database_->string(), "where is quote_string used"});
  EXPECT_EQ(answer["plan"]["symbol"], "quote_string");
  EXPECT_EQ(answer["plan"]["wantsUsages"], true);
  EXPECT_EQ(answer["summary"], "quote_string is used in 2 files");

  const auto grep = grepped("quote_string");
  const std::string definingFile = (*package_ / "_header_value_parser.py").string();
  std::set<std::string> usedIn;
  int definitions = 0;
  for (const json& row : answer["candidates"]) {
    const auto url = Url::parse(row["path"].get<std::string>());
    ASSERT_TRUE(url);
    const std::string file = url->filePath();
    const int line = std::stoi(row["metadata"]["openWithLine"].get<std::string>());
    if (row["metadata"]["why"] == "code-match") {
      ++definitions;
      EXPECT_EQ(file, definingFile);
      EXPECT_EQ(row["metadata"]["section"], "Defined in");
    } else {
      usedIn.insert(file);
      EXPECT_EQ(row["metadata"]["section"], "Used in 2 files \u00B7 quote_string");
    }
    ASSERT_TRUE(grep.contains(file)) << file;
    EXPECT_TRUE(grep.at(file).contains(line)) << file << ":" << line;
  }
  EXPECT_EQ(definitions, 1);
  std::set<std::string> grepFiles;
  for (const auto& [file, lines] : grep) grepFiles.insert(file);
  EXPECT_EQ(usedIn, grepFiles) << "the defining file uses it too, on other lines";
}

TEST_F(CodeCommandTest, searchPrintsTheCodeSourcesRows) {
  const json rows =
      probe::codeCommand({"code", "search", "--db", database_->string(), "quote", "string"});
  EXPECT_EQ(rows["terms"], (json{"quote", "string"}));
  ASSERT_FALSE(rows["candidates"].empty());
  EXPECT_LE(rows["candidates"].size(), 30u);
  for (const json& row : rows["candidates"]) EXPECT_EQ(row["metadata"]["section"], "Code");

  const json nothing = probe::codeCommand({"code", "search", "--db", database_->string(), "?!"});
  EXPECT_TRUE(nothing["candidates"].empty());
}

}  // namespace
}  // namespace mivora
