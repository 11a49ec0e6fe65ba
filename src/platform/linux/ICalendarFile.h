#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <stop_token>
#include <string_view>
#include <vector>

#include "core/runtime/Date.h"
#include "platform/CalendarEvent.h"
#include "platform/CalendarStore.h"
#include "platform/linux/ICalendarOutlines.h"
#include "platform/linux/ICalendarParts.h"
#include "platform/linux/SortedWords.h"

struct icalcomponent_impl;

namespace mivora {

// One iCalendar file read with libical: its calendar name and its events, ready to be expanded
// into occurrences for any range. The file is read one event at a time (ICalendarParts), so
// what stays in memory is the events as kept here and the calendars' time zones, never the
// whole text or the whole libical tree. What libical could not handle in bounded memory and time
// never reaches it: a text nested deeper than any calendar is refused, an event too large is
// left out, and a time zone that changes faster than any real place's is not used (ICalendarParts,
// ICalendarTimeZones). Events that happen once are kept ordered by start, so a range finds them
// without looking at the others; repeating ones keep their rules and are expanded as a range
// asks. Once read, a file is answered from any thread, one call at a time (each repeating
// event keeps its last expansion); zones shared with other files are libical's to guard, its
// table of the zones it knows filled once, before the first file is read.
class ICalendarFile {
 public:
  // The most occurrences one repeating rule may be stepped through, inside or before a range.
  static constexpr std::size_t kMaxRuleSteps = 200'000;
  // The most occurrences of one event kept from one expansion over whole days.
  static constexpr std::size_t kMaxKeptOccurrences = 5000;

  // The file's events, or nothing when the text is not one complete iCalendar object in UTF-8.
  // When it is refused for what it holds (components nested too deep), `refusal` gets why, in
  // words for the failure log; it stays empty for a text that is not iCalendar at all.
  static std::unique_ptr<ICalendarFile> parse(std::string_view text, std::string* refusal = nullptr);
  // As `parse`, from the regular file at `path` (nothing when it cannot be read; `pending`,
  // when given, is set when that is because its storage waits).
  // Once `stop` is requested, the read ends at the next line with nothing.
  static std::unique_ptr<ICalendarFile> read(const std::filesystem::path& path,
                                             std::string* refusal = nullptr,
                                             std::stop_token stop = {}, bool* pending = nullptr);
  ~ICalendarFile();
  ICalendarFile(const ICalendarFile&) = delete;
  ICalendarFile& operator=(const ICalendarFile&) = delete;

  // X-WR-CALNAME, when the file names its calendar.
  const std::optional<std::string>& calendarName() const { return outlines_.name(); }
  // How many libical components the file's VCALENDARs share (with their names and zones).
  std::size_t calendarComponents() const { return outlines_.components(); }

  // What of the file was left out, in words for the failure log ("1 event with more than
  // 100,000 lines or 16 MB is left out"); empty when nothing was.
  std::string leftOut() const;

  // Appends the occurrences that overlap `range` until `into` holds `limit` events. Events
  // without a start and cancelled ones are left out, and so are those `reading` does not keep
  // (asked with each event's first occurrence, before it is expanded); an occurrence that an
  // instance of its own (RECURRENCE-ID) replaces gives way to it. Ends between two events, two
  // occurrences or two steps of a rule once the reading is over.
  void appendOccurrences(DateInterval range, std::size_t limit, const std::string& calendarTitle,
                         std::vector<CalendarEvent>& into,
                         const CalendarStore::Reading& reading = {}) const;

  // The lower-cased words of the events' search texts without their calendar's title (as
  // `CalendarStore::Reading::needs` cuts them, the words of "Untitled event" for an event
  // without a title included), sorted, each once.
  const SortedWords& words() const { return words_; }

  // Whether an occurrence from `start` to `end` overlaps the range: it starts at or before
  // the range's end and ends after its start, or lasts no time and starts within the range.
  static bool overlaps(Date start, Date end, DateInterval range);

  // How a repeating rule reaches a range: from an occurrence shortly before it where the rule
  // allows (the default), or through every occurrence from the first (the reference the
  // shortcut is checked against).
  enum class RuleWalk { skipAhead, everyStep };
  void walkRules(RuleWalk walk) { walk_ = walk; }

  // How many occurrences repeating rules were stepped through so far, inside ranges or before.
  std::size_t ruleSteps() const { return ruleSteps_; }
  // How many times libical was asked, on any thread, to list all of a zone's changes again to
  // convert a time later than it keeps them for (each conversion of such a time does).
  static std::uint64_t zoneListingsAgain();

  struct Event;

 private:
  struct Expansion;
  // The one occurrence of an event that does not repeat.
  struct Single {
    std::time_t start = 0;
    std::time_t end = 0;
    std::uint32_t event = 0;
  };

  using Component = std::unique_ptr<icalcomponent_impl, void (*)(icalcomponent_impl*)>;

  ICalendarFile() = default;
  static std::unique_ptr<ICalendarFile> build(const ICalendarParts::Lines& lines,
                                              std::string* refusal);
  bool readEvents(const ICalendarParts::Lines& lines);
  void readEvent(std::size_t calendar, const std::string& text);
  Expansion expand(const Event& event, std::time_t from, std::time_t to, std::size_t limit,
                   const CalendarStore::Reading& reading) const;
  void indexByStart();
  void indexWords();
  // The events whose words, or the calendar's title, meet every need of the reading; none
  // when it has no needs.
  std::optional<std::vector<bool>> eventsMeeting(const CalendarStore::Reading& reading,
                                                 const std::string& calendarTitle) const;
  // The events that may overlap the range, in the file's order: the single events that do and
  // every repeating one.
  std::vector<std::uint32_t> eventsNear(std::time_t from, std::time_t to) const;
  const Single* singleOf(std::uint32_t event) const;

  // The file's VCALENDARs with their names and time zones: the events' times point into the
  // zones, and an event is read as its calendar's child.
  ICalendarOutlines outlines_;
  std::vector<Event> events_;
  // UID → the starts of the occurrences that an instance of their own replaces.
  std::map<std::string, std::set<std::time_t>, std::less<>> replaced_;
  std::vector<Single> singles_;         // by start
  std::vector<std::uint32_t> singleAt_;  // per event of singles_, in the file's order: its place
  std::vector<std::uint32_t> singleEvents_;  // the events of singles_, in the file's order
  std::time_t longestSingle_ = 0;
  SortedWords words_;
  // The events of each word of words_, in order: those of the nth from wordEventsFrom_[n] to
  // wordEventsFrom_[n + 1].
  std::vector<std::uint32_t> wordEvents_;
  std::vector<std::uint32_t> wordEventsFrom_;
  std::vector<std::uint32_t> repeating_;  // in the file's order
  // Per repeating event, its last expansion over whole days; changed under the caller's
  // serialization.
  mutable std::vector<Expansion> expansions_;
  std::size_t eventsTooLarge_ = 0;
  RuleWalk walk_ = RuleWalk::skipAhead;
  mutable std::size_t ruleSteps_ = 0;
};

}  // namespace mivora
