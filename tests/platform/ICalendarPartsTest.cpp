#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "NamedRows.h"
#include "platform/linux/ICalendarParts.h"

namespace mivora {
namespace {

using Outcome = ICalendarParts::Outcome;

std::string repeated(const std::string& line, std::size_t times) {
  std::string text;
  text.reserve(line.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += line;
  return text;
}

std::string calendar(const std::string& inside) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + inside + "END:VCALENDAR\r\n";
}

std::string event(const std::string& uid, const std::string& inside) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTART:20260401T100000Z\r\n" + inside +
         "END:VEVENT\r\n";
}

// What a walk handed over and how it ended.
struct Walked {
  Outcome outcome = Outcome::notWhole;
  std::size_t steps = 0;
  std::size_t linesRead = 0;
  std::vector<std::string> parts;     // "VEVENT <its text>"
  std::vector<std::string> tooLarge;  // the kinds told too large
};

Walked walk(const std::string& text) {
  Walked walked;
  const ICalendarParts::Lines lines = ICalendarParts::linesOf(std::string_view(text));
  const ICalendarParts::Lines counted = [&](const ICalendarParts::Take& take) {
    return lines([&](std::string_view line) {
      ++walked.linesRead;
      return take(line);
    });
  };
  const auto result = ICalendarParts::walk(
      counted, {.begins = [](std::size_t) {},
                .wants = [](std::string_view kind) { return kind == "VEVENT"; },
                .part =
                    [&](std::size_t, std::string_view kind, std::string part) {
                      walked.parts.push_back(std::string(kind) + " " + part);
                    },
                .property = [](std::size_t, std::string_view) {},
                .tooLarge = [&](std::size_t,
                                std::string_view kind) { walked.tooLarge.emplace_back(kind); }});
  walked.outcome = result.outcome;
  walked.steps = result.steps;
  return walked;
}

// A shape of text whose size grows with `n`.
struct GrowingRow {
  const char* name;
  std::string (*text)(std::size_t n);
};

class ICalendarPartsWork : public ::testing::TestWithParam<GrowingRow> {};

// However the lines open and close components, each costs the walk a bounded number of steps:
// the work of a text twice as long is at most twice as much.
TEST_P(ICalendarPartsWork, eachLineCostsBoundedSteps) {
  constexpr std::size_t kSmall = 20'000;
  const std::string small = GetParam().text(kSmall);
  const std::string large = GetParam().text(2 * kSmall);
  const Walked smallWalk = walk(small);
  const Walked largeWalk = walk(large);
  const auto lines = [](const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  };
  EXPECT_LE(smallWalk.steps, 3 * lines(small));
  EXPECT_LE(largeWalk.steps, 3 * lines(large));
  EXPECT_LE(largeWalk.steps, 2 * smallWalk.steps + 100)
      << smallWalk.steps << " steps for " << kSmall << ", " << largeWalk.steps << " for twice";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ICalendarPartsWork,
    ::testing::Values(
        // Lines closing a kind never opened, under as many open components as a text may hold.
        GrowingRow{"unmatchedEndsUnderTheDeepestNesting",
                   [](std::size_t n) {
                     constexpr std::size_t kOpen = ICalendarParts::kMaxComponentDepth - 2;
                     return calendar(event("u", repeated("BEGIN:X-N\r\n", kOpen) +
                                                    repeated("END:X-NEVER\r\n", n) +
                                                    repeated("END:X-N\r\n", kOpen)));
                   }},
        // Many nested components, then as many lines closing a kind never opened.
        GrowingRow{"nestedThenUnmatchedEnds",
                   [](std::size_t n) {
                     return calendar(event("u", repeated("BEGIN:X-A\r\n", n) +
                                                    repeated("END:X-B\r\n", n)));
                   }},
        GrowingRow{"nestedThenClosed",
                   [](std::size_t n) {
                     return calendar(event("u", repeated("BEGIN:X-N\r\n", n) +
                                                    repeated("END:X-N\r\n", n)));
                   }},
        // One END closing all the components open inside the event at once.
        GrowingRow{"manyClosedByTheEventsEnd",
                   [](std::size_t n) {
                     std::string events;
                     for (std::size_t i = 0; i < n / 50; ++i) {
                       events += event("u" + std::to_string(i), repeated("BEGIN:X-N\r\n", 50));
                     }
                     return calendar(events);
                   }},
        GrowingRow{"manyProperties",
                   [](std::size_t n) {
                     return calendar(event("u", repeated("EXDATE:20260402T100000Z\r\n", n)));
                   }}),
    rowName);

TEST(ICalendarParts, componentsNestedAsDeepAsTheBoundAreHandedOver) {
  constexpr std::size_t kInsideTheEvent = ICalendarParts::kMaxComponentDepth - 2;
  const Walked walked = walk(calendar(event("deep", repeated("BEGIN:VALARM\r\n", kInsideTheEvent) +
                                                        repeated("END:VALARM\r\n", kInsideTheEvent))));
  EXPECT_EQ(walked.outcome, Outcome::whole);
  ASSERT_EQ(walked.parts.size(), 1u);
  EXPECT_TRUE(walked.parts[0].starts_with("VEVENT BEGIN:VEVENT\r\nUID:deep\r\n"));
}

// A text nested one deeper is refused at that line, before any part of it is handed over, and
// nothing after it is read.
TEST(ICalendarParts, componentsNestedPastTheBoundRefuseTheTextWhereTheyGoTooDeep) {
  constexpr std::size_t kLevels = 300'000;
  const Walked walked =
      walk(calendar(event("deep", repeated("BEGIN:X-N\r\n", kLevels) + repeated("END:X-N\r\n", kLevels)) +
                    event("after", "")));
  EXPECT_EQ(walked.outcome, Outcome::nestedTooDeep);
  EXPECT_TRUE(walked.parts.empty());
  EXPECT_LE(walked.linesRead, ICalendarParts::kMaxComponentDepth + 10);
}

TEST(ICalendarParts, anEventPastTheLineBoundIsLeftOutAndTheEventsAfterItAreHandedOver) {
  // BEGIN, UID, DTSTART and END besides the EXDATEs.
  constexpr std::size_t kOwnLines = 4;
  // A folded property counts once, however many lines it is folded over.
  const std::string foldedNotes = "DESCRIPTION:notes\r\n" + repeated(" more notes\r\n", 1000);
  const std::string atTheBound = event(
      "at", foldedNotes + repeated("EXDATE:20260402T100000Z\r\n", ICalendarParts::kMaxPartLines - kOwnLines - 1));
  const std::string pastTheBound = event(
      "past", repeated("EXDATE:20260402T100000Z\r\n", ICalendarParts::kMaxPartLines - kOwnLines + 1));
  const Walked walked = walk(calendar(atTheBound + pastTheBound + event("after", "")));
  EXPECT_EQ(walked.outcome, Outcome::whole);
  ASSERT_EQ(walked.parts.size(), 2u);
  EXPECT_EQ(walked.parts[0], "VEVENT " + atTheBound);
  EXPECT_EQ(walked.parts[1], "VEVENT " + event("after", ""));
  EXPECT_EQ(walked.tooLarge, std::vector<std::string>{"VEVENT"});
}

// A property is kept to its first 64 KiB; an event of many such is left out past 16 MiB.
TEST(ICalendarParts, anEventPastTheByteBoundIsLeftOut) {
  const std::string wide = "COMMENT:" + std::string(ICalendarParts::kMaxPropertyBytes, 'c') + "\r\n";
  const std::size_t widePerBound = ICalendarParts::kMaxPartBytes / ICalendarParts::kMaxPropertyBytes;
  const std::string within = event("within", repeated(wide, widePerBound - 1));
  const Walked walked =
      walk(calendar(within + event("past", repeated(wide, widePerBound + 1)) + event("after", "")));
  EXPECT_EQ(walked.outcome, Outcome::whole);
  ASSERT_EQ(walked.parts.size(), 2u);
  EXPECT_EQ(walked.parts[0].size(), std::string("VEVENT ").size() + within.size() -
                                        (widePerBound - 1) * std::string("COMMENT:").size());
  EXPECT_EQ(walked.parts[1], "VEVENT " + event("after", ""));
  EXPECT_EQ(walked.tooLarge, std::vector<std::string>{"VEVENT"});
}

// An event the calendar's end cuts off is no part, however large it was.
TEST(ICalendarParts, aLargeEventTheCalendarsEndCutsOffIsNotTold) {
  const Walked walked = walk(
      calendar("BEGIN:VEVENT\r\nUID:cut\r\n" +
               repeated("EXDATE:20260402T100000Z\r\n", ICalendarParts::kMaxPartLines + 1)));
  EXPECT_EQ(walked.outcome, Outcome::whole);
  EXPECT_TRUE(walked.parts.empty());
  EXPECT_TRUE(walked.tooLarge.empty());
}

// An END of a kind not open is an ordinary line of the part; an END of one open further out
// closes those inside it too.
TEST(ICalendarParts, endLinesCloseTheInnermostOpenComponentOfTheirKind) {
  const std::string stray = event("s", "END:X-NEVER\r\nBEGIN:VALARM\r\nBEGIN:X-INNER\r\n");
  const Walked walked = walk(calendar(stray + event("next", "")));
  EXPECT_EQ(walked.outcome, Outcome::whole);
  ASSERT_EQ(walked.parts.size(), 2u);
  EXPECT_EQ(walked.parts[0], "VEVENT " + stray);
  EXPECT_EQ(walked.parts[1], "VEVENT " + event("next", ""));
}

}  // namespace
}  // namespace mivora
