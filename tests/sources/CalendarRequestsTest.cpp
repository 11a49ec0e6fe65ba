#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/model/CapabilityRegistry.h"
#include "core/model/MivoraQueryExecutor.h"
#include "core/sources/CalendarEventCapability.h"
#include "core/understanding/analysis/CommonWords.h"
#include "core/understanding/planning/MivoraPlanBridge.h"
#include "model/TestSettings.h"
#include "platform/IcuCalendar.h"
#include "platform/ScopedEnvironment.h"
#include "platform/linux/LibicalCalendarStore.h"
#include "probe/FrontDoorPlan.h"
#include "store/ScratchFolder.h"
#include "understanding/TemporalTestSupport.h"

// Requests about days in everyday words, planned through the front door with the shipped
// lexicons and route examples, and answered from Evolution's calendar file as libical reads
// it, all at a moment fixed to Tuesday 15 December 2026, 12:00 UTC.
namespace mivora {
namespace {

using namespace std::chrono_literals;

namespace fs = std::filesystem;
using Titles = std::vector<std::string>;

constexpr const char* kNow = "2026-12-15T12:00:00Z";
// A fresh home's applications: none named Calendar, which "calendar" alone would name.
const std::string kApps = std::string(MIVORA_TEST_FIXTURES) + "/understanding/no-apps.json";
const std::string kPeople = std::string(MIVORA_TEST_FIXTURES) + "/understanding/router-people.json";

// Evolution's local calendar as it keeps it: one calendar.ics of the events, times in UTC.
void writeEvolutionCalendar(const fs::path& dataHome) {
  const fs::path folder = dataHome / "evolution/calendar/system";
  fs::create_directories(folder);
  std::ofstream file(folder / "calendar.ics", std::ios::binary);
  file << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvanta tests//EN\r\n"
          "X-WR-CALNAME:Personal\r\n";
  const auto event = [&](const char* uid, const char* summary, const char* start,
                         const char* end) {
    file << "BEGIN:VEVENT\r\nUID:" << uid << "\r\nDTSTAMP:20261201T090000Z\r\nDTSTART:" << start
         << "\r\nDTEND:" << end << "\r\nSUMMARY:" << summary << "\r\nEND:VEVENT\r\n";
  };
  event("standup", "Standup", "20261209T090000Z", "20261209T091500Z");
  event("lunch", "Lunch with Tom", "20261211T120000Z", "20261211T130000Z");
  event("lecture", "Compilers lecture", "20261215T183000Z", "20261215T200000Z");
  event("dentist", "Dentist", "20261216T093000Z", "20261216T101500Z");
  event("yoga", "Yoga class", "20261218T183000Z", "20261218T193000Z");
  event("dinner", "Team dinner", "20261222T190000Z", "20261222T220000Z");
  event("brunch", "New year brunch", "20270105T110000Z", "20270105T130000Z");
  file << "END:VCALENDAR\r\n";
}

struct Asked {
  std::string query;
  Titles titles;  // the rows, in order

  friend std::ostream& operator<<(std::ostream& out, const Asked& row) {
    return out << '"' << row.query << '"';
  }
};

class CalendarRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    CommonWords::setShared(CommonWords::load(testing_support::shippedBundle()));
    registry_.registerCapability(std::make_shared<CalendarEventCapability>(
        CalendarEventCapability::Services{
            .context = [this]() -> CalendarContext& { return context_; },
            .calendar = IcuCalendar::make("UTC", "en_US"),
            .formatter = EventDateFormatter::make("en_US", "UTC"),
            .settings = settingsWith()}));
  }
  void TearDown() override { CommonWords::setShared(std::nullopt); }

  // The titles of the rows the planned sources answer, as the launcher asks them.
  Titles answer(const std::string& query) {
    const probe::FrontDoorPlan planned = probe::planThroughFrontDoor(
        query, {{"--now", kNow}, {"--tz", "UTC"}, {"--apps", kApps}, {"--people", kPeople}});
    const auto rows = MivoraQueryExecutor(registry_).fetch(
        mivoraQueryPlan(planned.plan), query, SearchContext{.referenceDate = planned.now});
    Titles titles;
    for (const auto& row : rows) titles.push_back(row.title());
    return titles;
  }

  storetest::ScratchFolder folder_;
  platformtest::ScopedEnvironment dataHome_{"XDG_DATA_HOME", (folder_ / "share").c_str()};
  std::shared_ptr<CalendarStore> store_ = std::make_shared<LibicalCalendarStore>();
  CalendarContext context_{{.store = [this] { return store_; },
                            .addedFolders = [] { return std::vector<std::string>{}; }}};
  CapabilityRegistry registry_;
};

class CalendarRequestsOverEvolution : public CalendarRequests,
                                      public ::testing::WithParamInterface<Asked> {
 protected:
  void SetUp() override {
    CalendarRequests::SetUp();
    writeEvolutionCalendar(folder_ / "share");
    // As the program's start does: the calendars are read before the first request.
    ASSERT_TRUE(store_->waitUntilRead({}, std::chrono::steady_clock::now() + 30s));
  }
};

TEST_P(CalendarRequestsOverEvolution, listTheEventsOfTheDayAsked) {
  EXPECT_EQ(answer(GetParam().query), GetParam().titles);
}

INSTANTIATE_TEST_SUITE_P(
    EverydayWords, CalendarRequestsOverEvolution,
    testing::Values(
        Asked{"what's on today", {"Compilers lecture"}},
        Asked{"what is on today", {"Compilers lecture"}},
        Asked{"whats on tomorrow", {"Dentist"}},
        // The week of en_US runs from Sunday 13 to Saturday 19 December.
        Asked{"what's on this week", {"Compilers lecture", "Dentist", "Yoga class"}},
        // A bare weekday is today's or the latest past one.
        Asked{"what's on friday", {"Lunch with Tom"}},
        Asked{"events on wednesday", {"Standup"}},
        Asked{"next wednesday", {"Dentist"}},
        Asked{"what is on next friday", {"Yoga class"}},
        Asked{"events on 22 december", {"Team dinner"}},
        Asked{"what is on wednesday 16 december", {"Dentist"}},
        Asked{"what's on january 5", {"New year brunch"}},
        Asked{"meetings on the 5th of january", {"New year brunch"}},
        Asked{"what's on 23 december", {"No events on Wed, Dec 23"}}),
    [](const auto& info) {
      std::string name;
      for (const char c : info.param.query) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Without any calendar file, a calendar word alone offers access to the calendar folders as
// the upcoming events do.
TEST_F(CalendarRequests, withoutACalendarFileACalendarWordAloneOffersAccess) {
  const Titles access = {"Allow Orvanta to search your calendar"};
  EXPECT_EQ(answer("upcoming events"), access);
  EXPECT_EQ(answer("calendar"), access);
  EXPECT_EQ(answer("meetings"), access);
}

// A second calendar still in its first read (its reader held at it): the day's events read so
// far come with the row that says the calendars are being read, since they may be only part of
// the day; once every calendar is read, the whole day without it.
TEST_F(CalendarRequests, duringTheFirstReadTheDaysEventsComeWithTheReadingRow) {
  writeEvolutionCalendar(folder_ / "share");
  const fs::path team = folder_ / "share/Mivora/calendars/team.ics";
  fs::create_directories(team.parent_path());
  std::ofstream(team, std::ios::binary)
      << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvanta tests//EN\r\nBEGIN:VEVENT\r\n"
         "UID:review\r\nDTSTART:20261215T150000Z\r\nDTEND:20261215T160000Z\r\n"
         "SUMMARY:Team review\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  // Let go at the latest when the test ends, before the store that waits for it does.
  struct Gate {
    std::promise<void> promise;
    bool open = false;
    void letGo() {
      if (!std::exchange(open, true)) promise.set_value();
    }
    ~Gate() { letGo(); }
  } gate;
  const std::shared_future<void> released = gate.promise.get_future().share();
  store_ = std::make_shared<LibicalCalendarStore>(LibicalCalendarStore::Hooks{
      .beforeRead = [team, released](const fs::path& path) {
        if (path == team) released.wait();
      }});
  store_->readAhead({});
  const Titles readSoFar = {"Compilers lecture", "Reading your calendars\u2026"};
  Titles answered;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while ((answered = answer("what's on today")) != readSoFar &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);  // until Evolution's calendar is read
  }
  EXPECT_EQ(answered, readSoFar);
  gate.letGo();
  ASSERT_TRUE(store_->waitUntilRead({}, std::chrono::steady_clock::now() + 30s));
  EXPECT_EQ(answer("what's on today"), (Titles{"Team review", "Compilers lecture"}));
}

}  // namespace
}  // namespace mivora
