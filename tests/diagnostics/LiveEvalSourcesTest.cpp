#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/HistoryDatabases.h"
#include "core/model/MivoraDataStore.h"
#include "core/runtime/Clock.h"
#include "diagnostics/ProgramRun.h"
#include "platform/FileContents.h"
#include "store/ScratchFolder.h"

// The built program answering from the sources beside file search: a calculation, a system
// toggle, an application the desktop lists, the clipboard history the launcher kept and the
// events of the user's calendar file, and a page the user visited in a browser. One home holds
// what every case needs and the program answers all their queries in one run, made once for the
// suite; each case checks its own queries' answers.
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
    MivoraDataStore store(home / ".local/share/Mivora/records.sqlite", clock);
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
  std::string subtitle;
  std::string url;
  std::string path;
  std::string openWithAppName;
};

std::map<std::string, std::vector<Answer>> answersById(const Json& report) {
  std::map<std::string, std::vector<Answer>> answers;
  if (!report.is_array()) return answers;
  for (const Json& row : report) {
    auto& list = answers[row.value("id", "")];
    for (const Json& result : row.value("results", Json::array())) {
      list.push_back({result.value("type", ""), result.value("title", ""),
                      result.value("subtitle", ""), result.value("url", ""),
                      result.value("path", ""), result.value("openWithAppName", "")});
    }
  }
  return answers;
}

// An iCalendar time in UTC: "20261213T101500Z".
std::string utcStamp(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// "Today, " or "Tomorrow, ": how the launcher names the day of `when`.
std::string dayWord(std::chrono::system_clock::time_point when) {
  const auto dayOf = [](std::chrono::system_clock::time_point point) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(point);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local.tm_yday + 1000 * local.tm_year;
  };
  return dayOf(when) == dayOf(std::chrono::system_clock::now()) ? "Today, " : "Tomorrow, ";
}

// Evolution's local calendar as it keeps it: one calendar.ics with a name.
void writeEvolutionCalendar(const fs::path& home, std::chrono::system_clock::time_point now) {
  const fs::path folder = home / ".local/share/evolution/calendar/system";
  fs::create_directories(folder);
  std::ofstream file(folder / "calendar.ics");
  file << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvanta tests//EN\r\n"
          "X-WR-CALNAME:Personal\r\n";
  const auto event = [&](const char* uid, const char* summary, auto start, auto length) {
    file << "BEGIN:VEVENT\r\nUID:" << uid << "\r\nDTSTAMP:" << utcStamp(now)
         << "\r\nDTSTART:" << utcStamp(start) << "\r\nDTEND:" << utcStamp(start + length)
         << "\r\nSUMMARY:" << summary << "\r\nEND:VEVENT\r\n";
  };
  event("dentist@example.org", "Dentist", now + 90min, 1h);
  event("sync@example.org", "Team sync", now + 3h, 30min);
  event("review@example.org", "Design review", now + 26h, 1h);
  event("breakfast@example.org", "Breakfast with Sam", now - 3h, 1h);
  file << "END:VCALENDAR\r\n";
}

// Firefox ESR as Debian installs it (its desktop entry, trimmed) and its profile as it lays one
// out: profiles.ini naming the profile folder, whose places.sqlite holds the pages visited.
void installFirefoxEsr(const fs::path& home, const std::vector<testenv::FixtureVisit>& visits) {
  const fs::path applications = home / ".local/share/applications";
  fs::create_directories(applications);
  std::ofstream(applications / "firefox-esr.desktop")
      << "[Desktop Entry]\nName=Firefox ESR\nComment=Browse the World Wide Web\n"
         "GenericName=Web Browser\nExec=/usr/lib/firefox-esr/firefox-esr %u\nTerminal=false\n"
         "Type=Application\nIcon=firefox-esr\nCategories=Network;WebBrowser;\n"
         "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n"
         "StartupWMClass=firefox-esr\n";
  const fs::path firefox = home / ".mozilla/firefox";
  fs::create_directories(firefox);
  std::ofstream(firefox / "profiles.ini")
      << "[Install3B6073811A6ABF12]\nDefault=q2t7lw1k.default-esr\nLocked=1\n\n"
         "[Profile0]\nName=default-esr\nIsRelative=1\nPath=q2t7lw1k.default-esr\nDefault=1\n\n"
         "[General]\nStartWithLastProfile=1\nVersion=2\n";
  std::ofstream(firefox / "installs.ini")
      << "[3B6073811A6ABF12]\nDefault=q2t7lw1k.default-esr\nLocked=1\n";
  testenv::writeHistory(firefox / "q2t7lw1k.default-esr/places.sqlite",
                        testenv::HistoryWriter::Kind::firefox, visits);
}

// GNOME's text editor as Debian installs it (its desktop entry, trimmed).
void installTextEditor(const fs::path& home) {
  const fs::path applications = home / ".local/share/applications";
  fs::create_directories(applications);
  std::ofstream(applications / "org.gnome.TextEditor.desktop")
      << "[Desktop Entry]\nName=Text Editor\nComment=View and edit text files\n"
         "Keywords=Text;Plaintext;Write;\nExec=gnome-text-editor %U\nIcon=org.gnome.TextEditor\n"
         "Terminal=false\nType=Application\nCategories=GNOME;GTK;Utility;TextEditor;\n"
         "StartupNotify=true\nMimeType=text/plain;\n";
}

// A bash history as bash writes it with HISTTIMEFORMAT set: each command after its "#<epoch>".
void writeBashHistory(const fs::path& home, std::chrono::system_clock::time_point now) {
  const std::vector<std::string> commands = {
      "rsync -av --delete ~/Pictures/ nas:/backup/pictures/", "cd ~/services/shop",
      "docker compose up -d --build", "git status", "ls -la"};
  std::ofstream history(home / ".bash_history");
  auto when = now - std::chrono::hours(5);
  for (const std::string& command : commands) {
    history << "#" << std::chrono::system_clock::to_time_t(when) << "\n" << command << "\n";
    when += std::chrono::minutes(30);
  }
}

const std::string kFigmaPage = "https://www.figma.com/file/abc123/Onboarding-Flow";

// The one home and the one run of the program over it, with every case's queries.
class LiveEvalSourcesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<storetest::ScratchFolder>();
    run_ = std::make_unique<ProgramRun>(*folder_ / "run");
    now_ = std::chrono::system_clock::now();
    const fs::path home = run_->home();
    fs::create_directories(home / ".config");
    writeDesktopEntry(home);
    seedClipboard(home);
    writeEvolutionCalendar(home, now_);
    const auto lastWeek = std::chrono::system_clock::from_time_t(noonDaysAgo(6));
    installFirefoxEsr(home,
                      {{kFigmaPage, "Onboarding Flow \u2013 Figma", lastWeek},
                       {"https://www.figma.com/files/recents", "Recents \u2013 Figma", lastWeek - 1h},
                       {"https://search.example.org/search?q=figma+onboarding",
                        "figma onboarding - Search", lastWeek - 2h}});
    installTextEditor(home);
    fs::create_directories(home / "Desktop");
    fs::create_directories(home / "Documents");
    std::ofstream(home / "Desktop/todo.txt") << "buy milk\ncall the landlord\n";
    std::ofstream(home / "Documents/notes.txt") << "nothing to do here\n";
    writeBashHistory(home, now_);

    const std::vector<std::pair<std::string, std::string>> queries = {
        {"percent", "17.5% of 1240"},
        {"power", "2^10"},
        {"dark", "dark mode"},
        {"app", "sketchpad"},
        {"clipboard", "clipboard"},
        {"next", "my next meeting"},
        {"dentist", "when is the dentist"},
        {"figma", "open figma onboarding in firefox"},
        {"todo", "open todo.txt in Text Editor"},
        {"rsync", "rsync command"},
        {"docker", "docker compose command I ran"}};
    {
      std::ofstream lines(run_->path("queries.jsonl"));
      for (const auto& [id, query] : queries) lines << Json{{"id", id}, {"q", query}}.dump() << "\n";
    }
    run_->start(
        {"--live-eval", run_->path("queries.jsonl").string(), run_->path("report.json").string()});
    status_ = run_->wait();
    report_ = fileContents(run_->path("report.json")).value_or("");
    answers_ = answersById(Json::parse(report_, nullptr, /*allow_exceptions=*/false));
  }

  static void TearDownTestSuite() {
    answers_.clear();
    run_.reset();
    folder_.reset();
  }

  // The run ended well; the report is shown with any failure of the case.
  void SetUp() override { ASSERT_EQ(status_, 0) << run_->output("stderr"); }

  static std::vector<Answer>& answers(const std::string& id) { return answers_[id]; }

  static inline std::unique_ptr<storetest::ScratchFolder> folder_;
  static inline std::unique_ptr<ProgramRun> run_;
  static inline std::chrono::system_clock::time_point now_;
  static inline std::optional<int> status_;
  static inline std::string report_;
  static inline std::map<std::string, std::vector<Answer>> answers_;
};

TEST_F(LiveEvalSourcesTest, calculationsTogglesApplicationsAndCopiesAnswer) {
  SCOPED_TRACE(report_);
  ASSERT_FALSE(answers("percent").empty());
  EXPECT_EQ(answers("percent").front().title, "= 217");
  EXPECT_EQ(answers("percent").front().type, "calculation");
  ASSERT_FALSE(answers("power").empty());
  EXPECT_EQ(answers("power").front().title, "= 1024");
  ASSERT_FALSE(answers("dark").empty());
  EXPECT_EQ(answers("dark").front().title, "Toggle Dark Mode");
  ASSERT_FALSE(answers("app").empty());
  EXPECT_EQ(answers("app").front().type, "application");
  EXPECT_EQ(answers("app").front().title, "Sketchpad");

  std::vector<std::string> copies;
  for (const auto& answer : answers("clipboard")) {
    if (answer.type == "clipboard") copies.push_back(answer.title);
  }
  EXPECT_EQ(copies, std::vector<std::string>(kCopies.rbegin(), kCopies.rend()));
}

TEST_F(LiveEvalSourcesTest, calendarQuestionsAnswerFromEvolutionsCalendar) {
  SCOPED_TRACE(report_);
  std::vector<std::string> upcoming;
  for (const auto& answer : answers("next")) {
    if (answer.type == "calendarEvent") upcoming.push_back(answer.title);
  }
  EXPECT_EQ(upcoming, (std::vector<std::string>{"Dentist", "Team sync", "Design review"}));
  ASSERT_FALSE(answers("dentist").empty());
  EXPECT_EQ(answers("dentist").front().title, "Dentist");
  EXPECT_TRUE(answers("dentist").front().subtitle.starts_with(dayWord(now_ + 90min)))
      << answers("dentist").front().subtitle;
}

// "firefox" in a query names a browser only when one is installed.
TEST_F(LiveEvalSourcesTest, aPageVisitedLastWeekIsOfferedToOpenInTheNamedBrowser) {
  SCOPED_TRACE(report_);
  ASSERT_EQ(answers("figma").size(), 1U);
  const Answer& action = answers("figma").front();
  EXPECT_EQ(action.type, "webPage");
  EXPECT_EQ(action.title, "Open Figma Onboarding in Firefox ESR");
  EXPECT_EQ(action.subtitle, kFigmaPage + " \u00b7 New Tab");
  EXPECT_EQ(action.url, kFigmaPage);
}

TEST_F(LiveEvalSourcesTest, aFileNamedWithAnApplicationOpensInThatApplication) {
  SCOPED_TRACE(report_);
  ASSERT_FALSE(answers("todo").empty());
  const Answer& first = answers("todo").front();
  EXPECT_EQ(first.path, (run_->home() / "Desktop/todo.txt").string());
  EXPECT_EQ(first.openWithAppName, "Text Editor");
}

TEST_F(LiveEvalSourcesTest, pastShellCommandsAnswerFromTheBashHistory) {
  SCOPED_TRACE(report_);
  ASSERT_FALSE(answers("rsync").empty());
  EXPECT_EQ(answers("rsync").front().type, "terminalCommand");
  EXPECT_EQ(answers("rsync").front().title,
            "rsync -av --delete ~/Pictures/ nas:/backup/pictures/");
  ASSERT_FALSE(answers("docker").empty());
  EXPECT_EQ(answers("docker").front().type, "terminalCommand");
  EXPECT_EQ(answers("docker").front().title, "docker compose up -d --build");
}

}  // namespace
}  // namespace mivora
