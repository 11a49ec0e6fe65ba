#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/ProgramRun.h"
#include "platform/FileContents.h"
#include "store/ScratchFolder.h"

// The built program started twice in a row over a home holding files made to hurt a reader:
// a Word document nested far deeper than any stack, a recently-used list as deep, a Java file
// whose lines make a careless pattern backtrack, and a settings file with a number no double
// holds. Each start crawls the home to its end and finds the files by name.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using namespace evaltest;

constexpr int kLevels = 300'000;

void writeDeepDocx(const fs::path& file) {
  std::string xml = R"(<w:document xmlns:w="w"><w:body>)";
  for (int level = 0; level < kLevels; ++level) xml += "<w:sdt>";
  xml += "<w:p><w:r><w:t>Zephyrine clause</w:t></w:r></w:p>";
  for (int level = 0; level < kLevels; ++level) xml += "</w:sdt>";
  xml += "</w:body></w:document>";
  fs::create_directories(file.parent_path());
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  zip_source_t* part = zip_source_buffer(archive, xml.data(), xml.size(), 0);
  ASSERT_GE(zip_file_add(archive, "word/document.xml", part, ZIP_FL_ENC_UTF_8), 0);
  ASSERT_EQ(zip_close(archive), 0);
}

std::string deepRecentlyUsedList(const fs::path& bookmarked) {
  std::string xbel = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks">
<bookmark href="file://)" + bookmarked.string() +
                     R"(" visited="2700-01-01T00:00:00Z">)";
  for (int level = 0; level < kLevels; ++level) xbel += "<info>";
  xbel += R"(<bookmark:application name="editor" modified="2026-01-01T00:00:00Z" count="1"/>)";
  for (int level = 0; level < kLevels; ++level) xbel += "</info>";
  return xbel + "</bookmark></xbel>\n";
}

// Just under 400 KB of 239-byte lines that fail a method pattern at their last byte, around
// one real method.
std::string backtrackingJava() {
  const std::string modifier = "public ";
  const std::size_t blanks = (239 - modifier.size() - 3) / 2;
  const std::string line = modifier + std::string(239 - modifier.size() - 3 - blanks, ' ') +
                           "a" + std::string(blanks, ' ') + "(;\n";
  std::string text = "class Ledger {\n  public long computeLedgerBalance(long start) {\n"
                     "    return start;\n  }\n";
  while (text.size() + line.size() < 399'000) text += line;
  return text + "}\n";
}

void makeHostileHome(const fs::path& home) {
  for (const char* hidden : {".local/share", ".config/mivora", ".cache", ".local/state"}) {
    fs::create_directories(home / hidden);
  }
  writeDeepDocx(home / "Documents/contract-draft.docx");
  write(home / "Documents/notes.txt", "garden notes", secondsAgo(2h));
  write(home / ".local/share/recently-used.xbel", deepRecentlyUsedList(home / "Documents/notes.txt"),
        secondsAgo(1h));
  write(home / "Projects/ledger/src/Ledger.java", backtrackingJava(), secondsAgo(3h));
  write(home / ".config/mivora/defaults.json", R"({"general_note": 1e400})", secondsAgo(5h));
}

struct Case {
  std::string id;
  std::string query;
  std::string firstPath;  // relative to the home folder
};

const std::vector<Case> kCases = {
    {"docx-name", "contract draft", "Documents/contract-draft.docx"},
    {"docx-text", "zephyrine", "Documents/contract-draft.docx"},
    {"java-name", "Ledger.java", "Projects/ledger/src/Ledger.java"},
    {"java-symbol", "where is computeLedgerBalance defined", "Projects/ledger/src/Ledger.java"},
    {"notes", "garden notes", "Documents/notes.txt"},
};

std::vector<fs::path> setAsideSettings(const fs::path& home) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(home / ".config/mivora")) {
    if (entry.path().filename().string().rfind("defaults.json.corrupt-", 0) == 0) {
      found.push_back(entry.path());
    }
  }
  return found;
}

TEST(LiveEvalHostileHomeTest, crawlsToTheEndAndStartsAgain) {
  const storetest::ScratchFolder folder;
  ProgramRun run(folder / "hostile");
  makeHostileHome(run.home());
  {
    std::ofstream queries(run.path("queries.jsonl"));
    for (const Case& query : kCases) {
      queries << Json{{"id", query.id}, {"q", query.query}}.dump() << "\n";
    }
  }

  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const std::string report = "report-" + std::to_string(start) + ".json";
    run.start({"--live-eval", run.path("queries.jsonl").string(), run.path(report).string()});
    ASSERT_EQ(run.wait(), 0) << run.output("stderr");
    const auto text = fileContents(run.path(report));
    const Json rows = text ? Json::parse(*text, nullptr, /*allow_exceptions=*/false) : Json();
    for (const Case& query : kCases) {
      EXPECT_EQ(firstShownPath(rows, query.id, run.home()), query.firstPath) << query.query;
    }
    // The unreadable settings file was set aside once, at the first start.
    EXPECT_EQ(setAsideSettings(run.home()).size(), 1u);
  }
}

}  // namespace
}  // namespace mivora
