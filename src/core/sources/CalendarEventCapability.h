#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/model/NamedCapability.h"
#include "core/sources/CalendarContext.h"
#include "core/sources/EventDateFormatter.h"
#include "platform/Calendar.h"

namespace mivora {

class UserSettings;

// The user's calendar events as one of the registry's sources: the events whose text matches
// the query's words, those still to come first, each opening the event in the calendar
// application. Keywords that only name the calendar ("calendar", "meetings") list the coming
// events, or those of the query's period. Asked for the calendar alone, it answers a row
// saying there is nothing rather than nothing, and the access row when no calendar can be
// read. Immutable; any number of calls may run at once.
class CalendarEventCapability final : public NamedCapability<"calendar_events", "Calendar Events"> {
 public:
  static constexpr std::size_t kMaxCandidates = 30;
  static constexpr std::size_t kMaxListedAttendees = 6;
  // Of the events listed, at most this many are occurrences of one repeating event while other
  // events wait for a place: an event every minute leaves room for the day's others. Places
  // left are filled with its further occurrences, so one weekly event still fills the list.
  static constexpr std::size_t kOccurrencesBeforeOthers = 5;
  static constexpr std::size_t kMaxNotesCharacters = 2000;

  // What the query asks of the calendar.
  struct Request {
    DateInterval range;
    std::vector<std::string> terms;  // lower-cased keywords, neither next-words nor calendar words
    bool futureOnly = false;         // a next-word: only events not yet ended
    friend bool operator==(const Request&, const Request&) = default;
  };

  // The lexicons' words that are not search terms.
  struct Words {
    std::optional<std::vector<std::string>> nextWords;  // absent: "next" and "upcoming"
    std::set<std::string, std::less<>> calendarWords;
    // From the program's temporal and query lexicons.
    static Words fromLexicons();
  };

  struct Services {
    std::function<CalendarContext&()> context;  // the calendars read
    std::shared_ptr<const Calendar> calendar;              // null: the user's
    std::shared_ptr<const EventDateFormatter> formatter;  // null: the user's
    std::optional<Words> words;                            // absent: the lexicons'
    std::shared_ptr<UserSettings> settings;                // the calendar switch
  };

  explicit CalendarEventCapability(Services services);

  // Reads the intent's keywords and time range, the slot "sources" and the reference date.
  std::vector<SearchCandidate> answer(const CapabilityRequest& search) const override;

  static Request request(const std::vector<std::string>& keywords,
                         const std::optional<DateInterval>& timeRange, Date now,
                         const Calendar& calendar, const Words& words);

  struct Ranking {
    std::vector<std::string> terms;
    bool requireAll = false;
    bool futureOnly = false;
    Date now;
    bool wholePeriodIfNoneMatch = false;
    std::size_t limit = kMaxCandidates;
  };
  // The events kept by the terms, those not yet ended first (earliest first), then the ended
  // ones (latest first), at most `limit`; past `kOccurrencesBeforeOthers` occurrences of one
  // event (one identifier), the others come into the list first.
  static std::vector<CalendarEvent> rank(std::vector<CalendarEvent> events, const Ranking& ranking);

  // "Today, 9:00 AM–9:30 AM", "Mon, Mar 3, all day".
  static std::string when(const CalendarEvent& event, Date now, const Calendar& calendar,
                          const EventDateFormatter& formatter);
  static SearchCandidate candidate(const CalendarEvent& event, Date now, const Calendar& calendar,
                                   const EventDateFormatter& formatter);
  // The row that asks for calendar access.
  static SearchCandidate accessCandidate();
  // The row of an explicit request that found nothing.
  static SearchCandidate noEventsCandidate(std::string title);
  // The row of an explicit request that found nothing while calendars are still being read.
  static SearchCandidate readingCandidate();
  static constexpr std::string_view kReadingTitle = "Reading your calendars\u2026";

 private:
  std::string noEventsTitle(const Request& request, bool hadEvents, bool hadTimeRange, Date now,
                            const Calendar& calendar) const;

  Services services_;
};

}  // namespace mivora
