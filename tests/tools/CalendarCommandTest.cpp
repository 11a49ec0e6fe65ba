#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Paths.h"
#include "probe/Commands.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class CalendarCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    fs::copy(fs::path(MIVORA_TEST_FIXTURES) / "calendar/vdir/work", folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  const fs::path folder_ = paths::dataFolder() / "calendars" / "work";
};

TEST_F(CalendarCommandTest, listsTheEventsAndMeetingsOfTheProgramsCalendarFolder) {
  const json events = probe::calendarCommand({"calendar", "events", "--from", "2026-03-20T00:00",
                                              "--to", "2026-03-21T00:00", "--tz", "Europe/Berlin"});
  EXPECT_EQ(events, json::parse(R"({"authorized": true, "events": [{
    "identifier": "PQPB955DKPMSUSY3VXSF23ASAEFETOKQT9HC", "title": "Dentist",
    "start": "2026-03-20T14:00:00+01:00", "end": "2026-03-20T15:00:00+01:00", "isAllDay": false,
    "calendar": "Work", "location": "Main Street 5", "notes": null, "attendees": []}]})"));
  const json meetings = probe::calendarCommand({"calendar", "meetings", "--from", "2026-03-16T00:00",
                                                "--to", "2026-03-23T00:00", "--tz", "Europe/Berlin"});
  EXPECT_EQ(meetings, json::parse(R"({"notice": null, "meetings": [
    {"title": "Dentist", "start": "2026-03-20T14:00:00+01:00", "end": "2026-03-20T15:00:00+01:00"},
    {"title": "Standup", "start": "2026-03-16T10:00:00+01:00", "end": "2026-03-16T11:00:00+01:00"}]})"));
  const json tooLong = probe::calendarCommand({"calendar", "meetings", "--from", "2026-03-16T00:00",
                                               "--to", "2026-03-23T00:00:01", "--tz", "Europe/Berlin"});
  EXPECT_EQ(tooLong["notice"], "Narrow the meeting date to seven days or less");
}

TEST_F(CalendarCommandTest, badArgumentsAreUsageErrors) {
  using probe::calendarCommand;
  using probe::UsageError;
  EXPECT_THROW(calendarCommand({"calendar"}), UsageError);
  EXPECT_THROW(calendarCommand({"calendar", "tasks", "--from", "2026-03-20T00:00Z", "--to",
                                "2026-03-21T00:00Z"}),
               UsageError);
  EXPECT_THROW(calendarCommand({"calendar", "events", "--from", "2026-03-20T00:00Z"}), UsageError);
  EXPECT_THROW(calendarCommand({"calendar", "events", "--from", "2026-03-21T00:00Z", "--to",
                                "2026-03-20T00:00Z"}),
               UsageError);
}

}  // namespace
}  // namespace mivora
