#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/MivoraResources.h"
#include "diagnostics/ProgramRun.h"
#include "platform/FileContents.h"
#include "store/ScratchFolder.h"

// The built program, started twice over a home of documents that do not change: first with
// its document reader missing or not working (ending as it starts, ended from outside on every
// document, of another version, as after an upgrade beside a running program), then with it
// working. The first start finds the documents by name only, and none is held as failed; the
// second finds them by their words.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace evaltest;

// The helper's greeting, in this program's version and in another one.
constexpr const char* kGreeting = "printf '\\005\\000\\000\\000H\\002\\000\\000\\000'";
constexpr const char* kOtherVersion = "printf '\\005\\000\\000\\000H\\077\\000\\000\\000'";

struct Query {
  std::string id;
  std::string words;
  std::string path;  // of the document that holds them, relative to the home folder
};

const std::vector<Query> kQueries = {
    {"pdf-text", "pagemarker03", "Documents/REPORT.PDF"},
    {"rtf-text", "naïve price", "Documents/memo.rtf"},
};

// The program in a folder of its own (a link to the built one, and its resources), so that the
// document reader beside it is the one the test puts there.
fs::path programIn(const fs::path& folder) {
  const fs::path built(MIVORA_ORVANTA_PATH);
  fs::create_directories(folder);
  const fs::path program = folder / "orvanta";
  std::error_code linked;
  fs::create_hard_link(built, program, linked);
  if (linked) fs::copy_file(built, program);
  fs::create_directory_symlink(built.parent_path() / MivoraResources::kBundleName,
                               folder / MivoraResources::kBundleName);
  return program;
}

void placeReader(const fs::path& reader, const std::optional<std::string>& script) {
  fs::remove(reader);
  if (!script) return;
  std::ofstream(reader) << "#!/bin/sh\n" << *script << "\n";
  fs::permissions(reader, fs::perms::owner_all);
}

Json runOnce(ProgramRun& run, const fs::path& program, const std::string& name) {
  const fs::path report = run.path(name + ".json");
  run.startTool({program.string(), "--live-eval", run.path("queries.jsonl").string(),
                 report.string()},
                "/dev/null");
  EXPECT_EQ(run.wait(), 0) << run.output("stderr");
  const auto text = fileContents(report);
  return text ? Json::parse(*text, nullptr, /*allow_exceptions=*/false) : Json();
}

TEST(LiveEvalDocumentReader, documentsABrokenReaderLeftUnreadAreFoundByTheirWordsOnceItWorks) {
  struct Case {
    const char* name;
    std::optional<std::string> reader;  // none: no reader beside the program
  };
  const Case cases[] = {
      {"missing", std::nullopt},
      {"ends as it starts", "exit 1"},
      {"ended from outside", std::string(kGreeting) + "\nhead -c 9 >/dev/null; kill -KILL $$"},
      {"of another version", std::string(kOtherVersion) + "\nexec cat >/dev/null"},
  };
  const fs::path fixtures = fs::path(MIVORA_TEST_FIXTURES) / "store/extraction";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const storetest::ScratchFolder folder;
    ProgramRun run(folder / "run");
    for (const char* hidden : {".local/share", ".local/state", ".config", ".cache"}) {
      fs::create_directories(run.home() / hidden);
    }
    fs::create_directories(run.home() / "Documents");
    fs::copy_file(fixtures / "REPORT.PDF", run.home() / "Documents/REPORT.PDF");
    fs::copy_file(fixtures / "memo.rtf", run.home() / "Documents/memo.rtf");
    {
      std::ofstream queries(run.path("queries.jsonl"));
      for (const Query& query : kQueries) queries << Json{{"id", query.id}, {"q", query.words}}.dump() << "\n";
    }
    const fs::path program = programIn(folder / "bin");
    const fs::path reader = program.parent_path() / "orvanta-document-reader";

    placeReader(reader, c.reader);
    const Json first = runOnce(run, program, "first");
    for (const Query& query : kQueries) {
      EXPECT_NE(firstShownPath(first, query.id, run.home()), query.path) << query.words;
    }
    const std::string log =
        fileContents(run.home() / ".local/state/orvanta/failures.log").value_or("");
    EXPECT_EQ(log.find("left out the contents of"), std::string::npos) << log;

    fs::remove(reader);
    fs::create_symlink(MIVORA_DOCUMENT_READER_PATH, reader);
    const Json second = runOnce(run, program, "second");
    for (const Query& query : kQueries) {
      EXPECT_EQ(firstShownPath(second, query.id, run.home()), query.path) << query.words;
    }
  }
}

}  // namespace
}  // namespace mivora
