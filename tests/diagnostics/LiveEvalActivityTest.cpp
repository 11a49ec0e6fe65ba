#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "diagnostics/ProgramRun.h"
#include "platform/FileContents.h"
#include "probe/Commands.h"
#include "store/ScratchFolder.h"

// The built program answering "the last document I opened in <application>" from the activity
// history: a frame the activity timeline holds names the document.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using namespace evaltest;

void writeTextEditorEntry(const fs::path& home) {
  const fs::path applications = home / ".local/share/applications";
  fs::create_directories(applications);
  std::ofstream(applications / "org.example.TextEditor.desktop")
      << "[Desktop Entry]\nType=Application\nName=Text Editor\n"
         "Comment=Edit text files\nExec=text-editor %F\nIcon=text-editor\n";
}

TEST(LiveEvalActivityTest, theLastDocumentOpenedInAnApplicationComesFromItsFrames) {
  const storetest::ScratchFolder folder;
  ProgramRun run(folder / "run");
  const fs::path home = run.home();
  fs::create_directories(home / ".config");
  writeTextEditorEntry(home);
  const fs::path notes = home / "Documents/notes.md";
  write(notes, "# Notes\nGroceries and errands\n", secondsAgo(72h));
  write(home / "Documents/draft.md", "# Draft\nA newer file no application showed\n",
        secondsAgo(1h));
  const std::string timeline = (home / ".local/share/Mivora/activity.sqlite").string();
  probe::timelineCommand({"timeline", "record", "--db", timeline, "--app", "Text Editor",
                          "--document", notes.string()});

  {
    std::ofstream lines(run.path("queries.jsonl"));
    lines << Json{{"id", "last"}, {"q", "last document I opened in Text Editor"}}.dump() << "\n";
  }
  run.start({"--live-eval", run.path("queries.jsonl").string(), run.path("report.json").string()});
  ASSERT_EQ(run.wait(), 0) << run.output("stderr");
  const std::string reportText = fileContents(run.path("report.json")).value_or("");
  SCOPED_TRACE(reportText);
  const Json report = Json::parse(reportText, nullptr, /*allow_exceptions=*/false);
  ASSERT_TRUE(report.is_array() && report.size() == 1U);
  const Json& results = report[0]["results"];
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].value("path", ""), notes.string());
}

}  // namespace
}  // namespace mivora
