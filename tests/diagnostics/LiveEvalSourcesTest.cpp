#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/MivoraDataStore.h"
#include "core/runtime/Clock.h"
#include "diagnostics/ProgramRun.h"
#include "platform/FileContents.h"
#include "store/ScratchFolder.h"

// The built program answering from the sources beside file search: a calculation, a system
// toggle, an application the desktop lists and the clipboard history the launcher kept.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using namespace evaltest;

// Copies as the launcher keeps them, oldest first, an hour apart.
const std::vector<std::string> kCopies = {"Flight LX 318 confirmation: K7QW2P",
                                          "https://example.org/quarterly-report",
                                          "Meet at the north entrance at 9:40"};

void writeDesktopEntry(const fs::path& home) {
  const fs::path applications = home / ".local/share/applications";
  fs::create_directories(applications);
  std::ofstream(applications / "org.example.Sketchpad.desktop")
      << "[Desktop Entry]\nType=Application\nName=Sketchpad\n"
         "Comment=Draw diagrams\nExec=sketchpad %F\nIcon=sketchpad\n";
}

void seedClipboard(const fs::path& home) {
  const auto clock = std::make_shared<ManualClock>(Clock::shared()->now() - 4h);
  Clock::setShared(clock);
  {
    MivoraDataStore store(home / ".local/share/Mivora/records.sqlite");
    for (const std::string& copy : kCopies) {
      clock->advance(1h);
      store.recordClipboard(copy, "Text Editor", std::nullopt, std::nullopt, 100);
    }
  }
  Clock::setShared(nullptr);
}

struct Answer {
  std::string type;
  std::string title;
};

std::map<std::string, std::vector<Answer>> answersById(const Json& report) {
  std::map<std::string, std::vector<Answer>> answers;
  if (!report.is_array()) return answers;
  for (const Json& row : report) {
    auto& list = answers[row.value("id", "")];
    for (const Json& result : row.value("results", Json::array())) {
      list.push_back({result.value("type", ""), result.value("title", "")});
    }
  }
  return answers;
}

TEST(LiveEvalSourcesTest, calculationsTogglesApplicationsAndCopiesAnswer) {
  const storetest::ScratchFolder folder;
  ProgramRun run(folder / "run");
  fs::create_directories(run.home() / ".config");
  writeDesktopEntry(run.home());
  seedClipboard(run.home());
  const std::vector<std::pair<std::string, std::string>> queries = {
      {"percent", "17.5% of 1240"}, {"power", "2^10"},        {"dark", "dark mode"},
      {"app", "sketchpad"},         {"clipboard", "clipboard"},
  };
  {
    std::ofstream lines(run.path("queries.jsonl"));
    for (const auto& [id, query] : queries) lines << Json{{"id", id}, {"q", query}}.dump() << "\n";
  }
  run.start({"--live-eval", run.path("queries.jsonl").string(), run.path("report.json").string()});
  ASSERT_EQ(run.wait(), 0) << run.output("stderr");
  const auto text = fileContents(run.path("report.json"));
  ASSERT_TRUE(text);
  const Json report = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  auto answers = answersById(report);
  SCOPED_TRACE(report.dump(1));

  ASSERT_FALSE(answers["percent"].empty());
  EXPECT_EQ(answers["percent"].front().title, "= 217");
  EXPECT_EQ(answers["percent"].front().type, "calculation");
  ASSERT_FALSE(answers["power"].empty());
  EXPECT_EQ(answers["power"].front().title, "= 1024");
  ASSERT_FALSE(answers["dark"].empty());
  EXPECT_EQ(answers["dark"].front().title, "Toggle Dark Mode");
  ASSERT_FALSE(answers["app"].empty());
  EXPECT_EQ(answers["app"].front().type, "application");
  EXPECT_EQ(answers["app"].front().title, "Sketchpad");

  std::vector<std::string> copies;
  for (const auto& answer : answers["clipboard"]) {
    if (answer.type == "clipboard") copies.push_back(answer.title);
  }
  EXPECT_EQ(copies, std::vector<std::string>(kCopies.rbegin(), kCopies.rend()));
}

}  // namespace
}  // namespace mivora
