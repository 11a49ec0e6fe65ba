#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/ProgramRun.h"
#include "platform/Eventually.h"
#include "platform/HungStorage.h"
#include "store/ScratchFolder.h"

// The built program over a home holding a share whose server went away as a whole (its root,
// lookups, attributes and reads wait, as a hard NFS or sshfs mount's), which an earlier run
// already judged waiting. The share holds a calendar folder the settings name and a project
// the index knows; the activity history names a file there. A run started then passes the
// share over on every road: it ends within seconds of its report, answers from the index and
// the other calendars, and says the share's calendar still to come. Without FUSE it skips.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using namespace evaltest;

// Far below "until the share answers": the work of a run over a small home is a few seconds.
constexpr auto kEndAfterWork = 30s;

struct Answering {
  fs::path flag;
  ~Answering() {
    std::error_code ignored;
    fs::remove(flag, ignored);
  }
};

std::string oneEvent(const std::string& uid, const std::string& title, std::time_t start) {
  const auto utc = [](std::time_t seconds) {
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &fields);
    return std::string(text);
  };
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvanta tests//EN\r\nBEGIN:VEVENT\r\nUID:" +
         uid + "\r\nDTSTAMP:20240101T080000Z\r\nSUMMARY:" + title + "\r\nDTSTART:" + utc(start) +
         "\r\nDTEND:" + utc(start + 3600) + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string minute(std::time_t when) {
  std::tm fields{};
  localtime_r(&when, &fields);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M", &fields);
  return text;
}

// The share named waiting in the record the program's processes share, as a run that judged it
// leaves it.
void recordWaiting(const fs::path& home, const fs::path& share) {
  fs::create_directories(home / ".local/state/orvanta");
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()) -
                     1min;
  std::ofstream(home / ".local/state/orvanta/waiting-storage.json")
      << Json::array({Json::array({share.string(), share.string(), since.count()})}).dump();
}

std::vector<std::string> titlesOf(const std::string& report, const std::string& id) {
  std::vector<std::string> titles;
  const Json answers = Json::parse(report, nullptr, /*allow_exceptions=*/false);
  if (!answers.is_array()) return titles;
  for (const Json& answer : answers) {
    if (answer.value("id", "") != id) continue;
    for (const Json& result : answer.value("results", Json::array()))
      titles.push_back(result.value("title", ""));
  }
  return titles;
}

bool lists(const std::vector<std::string>& titles, const std::string& title) {
  return std::ranges::find(titles, title) != titles.end();
}

// Whether the run ended within `bound` after `ready` holds; one that did not is waited for
// with the share answering again, so the test goes on to tell it.
template <class Ready>
bool endsSoonAfter(ProgramRun& run, Ready ready, std::chrono::seconds bound) {
  if (!platformtest::eventually([&] { return ready() || !run.running(); }, kPatience)) return false;
  return platformtest::eventually([&] { return !run.running(); }, bound);
}

TEST(LiveEvalWaitingShare, aRunStartedAfterTheShareWasJudgedWaitingPassesItOverAndEnds) {
  const storetest::ScratchFolder folder;
  const fs::path home = folder / "home";
  const fs::path shown = folder / "shown";
  const std::time_t start = std::time(nullptr) + 2 * 3600;
  write(home / "cal/local/planning.ics",
        oneEvent("planning@example.org", "Quarterly planning", start), secondsAgo(1h));
  write(shown / "calendars/team/offsite.ics",
        oneEvent("offsite@example.org", "Team offsite", start), secondsAgo(1h));
  write(shown / "Projects/dock/pyproject.toml", "[project]\nname = \"dock\"\n", secondsAgo(1h));
  write(shown / "Projects/dock/tariffs.py",
        "def harbor_tariff(tonnage):\n    return tonnage * 3\n", secondsAgo(1h));
  write(shown / "Projects/dock/billing.py",
        "from tariffs import harbor_tariff\n\n\ndef bill(ship):\n"
        "    return harbor_tariff(ship.tonnage)\n",
        secondsAgo(1h));
  const fs::path share = home / "nas";
  fs::create_directories(home / ".config/mivora");
  std::ofstream(home / ".config/mivora/defaults.json")
      << Json{{"context_calendar_folders",
               {(share / "calendars/team").string(), (home / "cal/local").string()}}}
             .dump(2);
  const fs::path flag = folder / "stalled";
  std::string whyNot;
  const auto mounted = platformtest::HungStorage::mirror(share, shown, flag, {"."}, whyNot,
                                                         /*attributesWait=*/true);
  if (!mounted) GTEST_SKIP() << whyNot;
  const Answering answering{flag};
  const std::vector<std::pair<std::string, std::string>> queries = {
      {"usages", "where is harbor_tariff used"}, {"planning", "when is the quarterly planning"}};
  const auto liveEval = [&](ProgramRun& run) {
    std::ofstream input(run.path("queries.jsonl"));
    for (const auto& [id, words] : queries) input << Json{{"id", id}, {"q", words}}.dump() << "\n";
    input.close();
    run.start(
        {"--live-eval", run.path("queries.jsonl").string(), run.path("report.json").string()});
  };

  // The share answers: the project is indexed, both calendars read.
  ProgramRun answered(folder / "answered", home);
  liveEval(answered);
  ASSERT_EQ(answered.wait(), 0) << answered.output("stderr");
  const std::string before = answered.output("report.json");
  ASSERT_TRUE(lists(titlesOf(before, "usages"), "billing.py")) << before;

  std::ofstream(flag) << "stalled\n";
  recordWaiting(home, share);
  ProgramRun stopped(folder / "stopped", home);
  liveEval(stopped);
  ASSERT_TRUE(endsSoonAfter(
      stopped,
      [&] {
        const Json report = Json::parse(stopped.output("report.json"), nullptr, false);
        return report.is_array() && report.size() == queries.size();
      },
      kEndAfterWork))
      << "the run did not end while the share is judged waiting\n"
      << stopped.output("report.json") << stopped.output("stderr");
  EXPECT_EQ(stopped.wait(), 0) << stopped.output("stderr");
  const std::string report = stopped.output("report.json");
  EXPECT_TRUE(lists(titlesOf(report, "usages"), "billing.py")) << report;
  EXPECT_TRUE(lists(titlesOf(report, "planning"), "Quarterly planning")) << report;

  stopped.startTool({MIVORA_PROBE_PATH, "calendar", "events", "--from", minute(start - 3600),
                     "--to", minute(start + 3600)},
                    "/dev/null");
  ASSERT_TRUE(platformtest::eventually([&] { return !stopped.running(); }, kEndAfterWork))
      << "the calendar probe did not end while the share is judged waiting";
  ASSERT_EQ(stopped.wait(), 0) << stopped.output("stderr");
  std::vector<std::string> titles;
  const Json listed = Json::parse(stopped.output("stdout"), nullptr, /*allow_exceptions=*/false);
  for (const Json& event : listed.value("events", Json::array())) {
    titles.push_back(event.value("title", ""));
  }
  EXPECT_TRUE(lists(titles, "Quarterly planning")) << stopped.output("stdout");
}

}  // namespace
}  // namespace mivora
