#include "platform/linux/ICalendarFile.h"

#include <libical/ical.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "core/runtime/ClockRange.h"
#include "core/runtime/Text.h"
#include "platform/linux/RecurrenceJump.h"
#include "platform/linux/SharedTexts.h"

namespace mivora {

// The texts are shared with every occurrence made of the event.
struct ICalendarFile::Event {
  SharedValue<std::string> uid;
  std::string title;
  SharedValue<std::optional<std::string>> location;
  SharedValue<std::optional<std::string>> notes;
  SharedValue<std::vector<std::string>> attendees;
  icaltimetype start{};
  // How long each occurrence lasts: whole days for an all-day event, else seconds.
  std::int64_t lengthDays = 0;
  std::int64_t lengthSeconds = 0;
  // RRULE, as text: a rule read by libical takes almost 3 KB, its text a few bytes.
  std::vector<std::string> rules;
  std::vector<icaltimetype> extraStarts;  // RDATE
  std::vector<std::time_t> excluded;      // EXDATE, sorted: a tenth of a set's memory
  std::optional<std::time_t> replaces;    // RECURRENCE-ID: the occurrence this one stands for
  bool cancelled = false;
};

// The occurrences of one event from `from` to `to`, by start, without those excluded or
// replaced, at most `limit`; `complete` is false when more were left out.
struct ICalendarFile::Expansion {
  std::time_t from = 0;
  std::time_t to = -1;
  bool complete = false;
  std::vector<std::pair<std::time_t, std::time_t>> occurrences;
};

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

std::optional<std::string> cutTo(std::optional<std::string> text, std::size_t characters) {
  if (text) *text = CalendarEvent::firstCharacters(*text, characters);
  return text;
}

// The property's text as it was typed: a TEXT value without the backslash escapes the file
// writes it with (before a comma, a semicolon or a backslash, and "\n" for a line break); a
// value of another type as the file writes it.
std::optional<std::string> textOf(icalcomponent* component, icalproperty_kind kind) {
  icalproperty* property = icalcomponent_get_first_property(component, kind);
  if (property == nullptr) return std::nullopt;
  const icalvalue* value = icalproperty_get_value(property);
  if (value == nullptr) return std::nullopt;
  const char* text = icalvalue_isa(value) == ICAL_TEXT_VALUE
                         ? icalvalue_get_text(value)
                         : icalproperty_get_value_as_string(property);
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

// libical fills its table of the zones it knows the first time any zone is asked for (UTC
// too), and a thread asking while another fills it reads the table half filled and crashes:
// every calendar folder is read on a thread of its own. So it is filled once, before any file
// is read.
void fillKnownZonesOnce() {
  static std::once_flag filled;
  std::call_once(filled, [] { icaltimezone_get_builtin_timezones(); });
}

icaltimezone* zoneNamed(icalcomponent* component, const char* tzid) {
  for (icalcomponent* c = component; c != nullptr; c = icalcomponent_get_parent(c)) {
    if (icaltimezone* zone = icalcomponent_get_timezone(c, tzid)) return zone;
  }
  if (icaltimezone* zone = icaltimezone_get_builtin_timezone_from_tzid(tzid)) return zone;
  return icaltimezone_get_builtin_timezone(tzid);
}

// The time with the zone its TZID names; a zone that neither the file nor libical knows
// leaves the time floating.
icaltimetype withZone(icaltimetype time, icalproperty* property, icalcomponent* component) {
  if (time.is_date || icaltime_is_utc(time)) return time;
  icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
  if (tzid == nullptr) return time;
  if (icaltimezone* zone = zoneNamed(component, icalparameter_get_tzid(tzid))) {
    return icaltime_set_timezone(&time, zone);
  }
  return time;
}

std::time_t localTime(const icaltimetype& time, bool midnight) {
  std::tm fields{};
  fields.tm_year = time.year - 1900;
  fields.tm_mon = time.month - 1;
  fields.tm_mday = time.day;
  if (!midnight) {
    fields.tm_hour = time.hour;
    fields.tm_min = time.minute;
    fields.tm_sec = time.second;
  }
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

// The clock holds no instant after April 2262, so no later time is shown. libical lists a
// zone's changes up to the year of the time it converts, but never past 2582: each later time
// made it list them all again, about 2,000 for a zone written with rules from 1601.
constexpr int kLastYearOnTheClock = 2262;

std::atomic<std::uint64_t> zoneListingsAgainSoFar = 0;

// The instant of a time: a date is local midnight, a floating time is local wall time; none
// for a time later than the clock holds.
std::optional<std::time_t> instantOf(const icaltimetype& time) {
  if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time)) return std::nullopt;
  if (time.year > kLastYearOnTheClock) return std::nullopt;
  if (time.is_date) return localTime(time, true);
  if (time.zone == nullptr) return localTime(time, false);
  if (time.year > ICalendarTimeZones::kLastListedYear && !icaltime_is_utc(time)) {
    ++zoneListingsAgainSoFar;
  }
  if (!icaltime_is_utc(time)) ICalendarTimeZones::reach(const_cast<icaltimezone*>(time.zone), time.year);
  return icaltime_as_timet_with_zone(time, time.zone);
}

Date dateOf(std::time_t instant) { return std::chrono::system_clock::from_time_t(instant); }

std::int64_t wholeDays(const icaldurationtype& duration) {
  return static_cast<std::int64_t>(duration.weeks) * 7 + duration.days;
}

void readLength(icalcomponent* component, ICalendarFile::Event& event) {
  if (icalproperty* end = icalcomponent_get_first_property(component, ICAL_DTEND_PROPERTY)) {
    const icaltimetype endTime = withZone(icalproperty_get_dtend(end), end, component);
    const auto from = instantOf(event.start);
    const auto to = instantOf(endTime);
    if (!from || !to || *to <= *from) return;  // an end before the start: zero length
    if (event.start.is_date) {
      event.lengthDays = (*to - *from + kSecondsPerDay / 2) / kSecondsPerDay;
    } else {
      event.lengthSeconds = *to - *from;
    }
    return;
  }
  if (icalproperty* duration = icalcomponent_get_first_property(component, ICAL_DURATION_PROPERTY)) {
    const icaldurationtype length = icalproperty_get_duration(duration);
    if (length.is_neg) return;
    if (event.start.is_date) {
      event.lengthDays = wholeDays(length);
    } else {
      event.lengthSeconds = icaldurationtype_as_int(length);
    }
    return;
  }
  if (event.start.is_date) event.lengthDays = 1;
}

void readRecurrence(icalcomponent* component, ICalendarFile::Event& event) {
  for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY); p;
       p = icalcomponent_get_next_property(component, ICAL_RRULE_PROPERTY)) {
    icalrecurrencetype rule = icalproperty_get_rrule(p);
    if (rule.freq == ICAL_NO_RECURRENCE) continue;
    if (char* text = icalrecurrencetype_as_string_r(&rule)) {
      event.rules.emplace_back(text);
      icalmemory_free_buffer(text);
    }
  }
  for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_RDATE_PROPERTY); p;
       p = icalcomponent_get_next_property(component, ICAL_RDATE_PROPERTY)) {
    const icaldatetimeperiodtype value = icalproperty_get_rdate(p);
    const icaltimetype time = icaltime_is_null_time(value.time) ? value.period.start : value.time;
    if (!icaltime_is_null_time(time)) event.extraStarts.push_back(withZone(time, p, component));
  }
  for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_EXDATE_PROPERTY); p;
       p = icalcomponent_get_next_property(component, ICAL_EXDATE_PROPERTY)) {
    if (const auto instant = instantOf(withZone(icalproperty_get_exdate(p), p, component))) {
      event.excluded.push_back(*instant);
    }
  }
  std::sort(event.excluded.begin(), event.excluded.end());
  event.excluded.erase(std::unique(event.excluded.begin(), event.excluded.end()),
                       event.excluded.end());
}

std::vector<std::string> attendeeNames(icalcomponent* component) {
  std::vector<std::string> names;
  for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_ATTENDEE_PROPERTY); p;
       p = icalcomponent_get_next_property(component, ICAL_ATTENDEE_PROPERTY)) {
    icalparameter* name = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER);
    const char* text = name ? icalparameter_get_cn(name) : nullptr;
    if (text != nullptr && *text != '\0') {
      names.push_back(CalendarEvent::firstCharacters(text, CalendarEvent::kMaxAttendeeCharacters));
    }
  }
  return names;
}

std::optional<ICalendarFile::Event> eventOf(icalcomponent* component) {
  icalproperty* start = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
  if (start == nullptr) return std::nullopt;
  ICalendarFile::Event event;
  event.start = withZone(icalproperty_get_dtstart(start), start, component);
  if (!instantOf(event.start)) return std::nullopt;
  event.uid = textOf(component, ICAL_UID_PROPERTY).value_or("");
  event.title = CalendarEvent::titleFrom(textOf(component, ICAL_SUMMARY_PROPERTY));
  // An absent text or list is left unset, as kept for every event of a large calendar.
  // Texts that events of other files repeat (a room, a standing agenda) are held once.
  if (auto location = cutTo(textOf(component, ICAL_LOCATION_PROPERTY),
                            CalendarEvent::kMaxLocationCharacters)) {
    event.location = SharedTexts::shared().text(std::move(*location));
  }
  if (auto notes = cutTo(textOf(component, ICAL_DESCRIPTION_PROPERTY),
                         CalendarEvent::kKeptNotesCharacters)) {
    event.notes = SharedTexts::shared().text(std::move(*notes));
  }
  if (auto names = attendeeNames(component); !names.empty()) event.attendees = std::move(names);
  event.cancelled = icalcomponent_get_status(component) == ICAL_STATUS_CANCELLED;
  readLength(component, event);
  if (icalproperty* id = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY)) {
    event.replaces = instantOf(withZone(icalproperty_get_recurrenceid(id), id, component));
    if (!event.replaces) return std::nullopt;
  } else {
    readRecurrence(component, event);
  }
  return event;
}

struct Occurrence {
  std::time_t start;
  std::time_t end;
};

Occurrence occurrenceAt(const ICalendarFile::Event& event, icaltimetype start, std::time_t from) {
  if (event.start.is_date) {
    icaltime_adjust(&start, static_cast<int>(event.lengthDays), 0, 0, 0);
    return {from, instantOf(start).value_or(from)};
  }
  return {from, from + static_cast<std::time_t>(event.lengthSeconds)};
}

// The rule of `ICalendarFile::overlaps`, for instants of any kind.
template <typename Instant>
bool spansOverlap(Instant start, Instant end, Instant from, Instant to) {
  if (start > to) return false;
  return end > from || (start >= from && end == start);
}

// Compared as seconds: a range widened to whole days may reach past what a Date holds.
bool occurrenceOverlaps(const Occurrence& occurrence, std::time_t from, std::time_t to) {
  return spansOverlap(occurrence.start, occurrence.end, from, to);
}

struct Start {
  icaltimetype time;
  std::time_t instant;
};

// A rule read from its text, with the RSCALE text libical allocates for it.
class ParsedRule {
 public:
  explicit ParsedRule(const std::string& text) : rule_(icalrecurrencetype_from_string(text.c_str())) {}
  ~ParsedRule() { icalmemory_free_buffer(rule_.rscale); }
  ParsedRule(const ParsedRule&) = delete;
  ParsedRule& operator=(const ParsedRule&) = delete;
  icalrecurrencetype& rule() { return rule_; }

 private:
  icalrecurrencetype rule_;
};

// The length of each occurrence, in seconds, as the walk through a rule reckons it.
std::time_t lengthOf(const ICalendarFile::Event& event) {
  return static_cast<std::time_t>(event.lengthSeconds + event.lengthDays * kSecondsPerDay);
}

// Whether the rule may start an occurrence that overlaps the range, judged by the few wall
// times it can start at when those are known; true when they are not.
bool mayOverlap(const ICalendarFile::Event& event, const icalrecurrencetype& rule,
                std::time_t earliest, std::time_t from, std::time_t to) {
  const auto starts = RecurrenceJump::possibleStarts(rule, event.start, earliest, to);
  if (!starts) return true;
  return std::ranges::any_of(*starts, [&](const icaltimetype& start) {
    const auto instant = instantOf(start);
    return !instant || (*instant <= to && *instant + lengthOf(event) >= from);
  });
}

// Appends the starts a rule gives from DTSTART on that may overlap the range, in order, at
// most `limit`; false when it stopped at the limit, the step bound or the end of the reading
// with more to come. Each step of libical's iterator is counted in `steps`.
bool appendRuleStarts(const ICalendarFile::Event& event, const std::string& ruleText,
                      std::time_t from, std::time_t to, std::size_t limit, ICalendarFile::RuleWalk walk,
                      const CalendarStore::Reading& reading, std::vector<Start>& starts,
                      std::size_t& steps) {
  ParsedRule parsed(ruleText);
  icalrecurrencetype& rule = parsed.rule();
  if (rule.freq == ICAL_NO_RECURRENCE) return true;
  // A day's slack covers floating times and all-day dates, whose zone is the local one.
  const std::time_t earliest =
      from - static_cast<std::time_t>(event.lengthSeconds + (event.lengthDays + 1) * kSecondsPerDay);
  const bool skipAhead =
      walk == ICalendarFile::RuleWalk::skipAhead && earliest > *instantOf(event.start);
  // A rule at a fixed pace resumes near the range, its COUNT less the occurrences passed; any
  // other without COUNT lets libical's iterator jump; with COUNT it is walked from DTSTART.
  const RecurrenceJump jump =
      skipAhead ? RecurrenceJump::toward(rule, event.start, earliest) : RecurrenceJump{};
  if (jump.kind == RecurrenceJump::Kind::nothingLeft) return true;
  if (skipAhead && !mayOverlap(event, rule, earliest, from, to)) return true;
  icaltimetype first = event.start;
  if (jump.kind == RecurrenceJump::Kind::resume) {
    first = jump.start;
    rule.count = jump.count;
  }
  icalrecur_iterator* iterator = icalrecur_iterator_new(rule, first);
  if (iterator == nullptr) return true;
  if (skipAhead && jump.kind == RecurrenceJump::Kind::walkFromFirst && rule.count == 0) {
    const icaltimetype target = icaltime_from_timet_with_zone(earliest, event.start.is_date,
                                                              event.start.zone);
    icalrecur_iterator_set_start(iterator, target);
  }
  std::size_t kept = 0;
  bool complete = false;
  for (std::size_t step = 0; step < ICalendarFile::kMaxRuleSteps && kept < limit; ++step) {
    // One step of an odd rule may take libical long: the reading's end is checked at each.
    if (reading.isOver()) break;
    icaltimetype next = icalrecur_iterator_next(iterator);
    ++steps;
    next.zone = event.start.zone;
    const auto instant = icaltime_is_null_time(next) ? std::nullopt : instantOf(next);
    if (!instant || *instant > to) {
      complete = true;
      break;
    }
    if (*instant + lengthOf(event) < from) continue;
    starts.push_back({next, *instant});
    ++kept;
  }
  icalrecur_iterator_free(iterator);
  return complete;
}

CalendarEvent occurrenceOf(const ICalendarFile::Event& event, std::time_t start, std::time_t end,
                           const std::string& calendarTitle) {
  return {.identifier = event.uid,
          .title = event.title,
          .start = dateOf(start),
          .end = dateOf(end),
          .isAllDay = event.start.is_date != 0,
          .calendar = calendarTitle,
          .location = event.location,
          .notes = event.notes,
          .attendees = event.attendees};
}

constexpr std::time_t kDaySeconds = kSecondsPerDay;

// The range widened to whole days (UTC).
std::pair<std::time_t, std::time_t> dayWindow(std::time_t from, std::time_t to) {
  const auto floorDay = [](std::time_t t) { return t - (((t % kDaySeconds) + kDaySeconds) % kDaySeconds); };
  const std::time_t last = floorDay(to);
  return {floorDay(from), last == to ? last : last + kDaySeconds};
}

}  // namespace

std::unique_ptr<ICalendarFile> ICalendarFile::parse(std::string_view text, std::string* refusal) {
  return build(ICalendarParts::linesOf(text), refusal);
}

std::unique_ptr<ICalendarFile> ICalendarFile::read(const std::filesystem::path& path,
                                                   std::string* refusal, std::stop_token stop,
                                                   bool* pending) {
  if (!stop.stop_possible()) return build(ICalendarParts::linesOf(path, pending), refusal);
  bool stopped = false;
  const ICalendarParts::Lines lines = [all = ICalendarParts::linesOf(path, pending), stop,
                                       &stopped](const ICalendarParts::Take& take) {
    return all([&](std::string_view line) {
      stopped = stopped || stop.stop_requested();
      return !stopped && take(line);
    });
  };
  auto file = build(lines, refusal);
  if (stopped) return nullptr;
  return file;
}

// Two walks over the lines: the first checks the whole text and keeps each calendar's name and
// time zones, which an event may name before the file defines them; the second reads the
// events one at a time as children of their calendar.
std::unique_ptr<ICalendarFile> ICalendarFile::build(const ICalendarParts::Lines& lines,
                                                    std::string* refusal) {
  fillKnownZonesOnce();
  std::unique_ptr<ICalendarFile> file(new ICalendarFile());
  const ICalendarParts::Outcome outline = file->outlines_.read(lines);
  if (outline == ICalendarParts::Outcome::nestedTooDeep && refusal != nullptr) {
    *refusal = "its components nest more than " +
               std::to_string(ICalendarParts::kMaxComponentDepth) +
               " deep (a calendar nests 3: an alarm in an event in a calendar)";
  }
  if (outline != ICalendarParts::Outcome::whole || file->outlines_.calendars() == 0 ||
      !file->readEvents(lines)) {
    return nullptr;
  }
  for (const auto& event : file->events_) {
    if (event.replaces) file->replaced_[*event.uid].insert(*event.replaces);
  }
  file->indexByStart();
  file->indexWords();
  return file;
}

void ICalendarFile::indexWords() {
  std::unordered_map<std::string, std::vector<std::uint32_t>> eventsOf;
  const auto add = [&](const std::string& text, std::uint32_t number) {
    for (std::string& word : CalendarStore::Reading::wordsOf(text)) {
      auto& holding = eventsOf[std::move(word)];
      if (holding.empty() || holding.back() != number) holding.push_back(number);
    }
  };
  for (std::size_t index = 0; index < events_.size(); ++index) {
    const Event& event = events_[index];
    if (event.cancelled) continue;
    const auto number = static_cast<std::uint32_t>(index);
    add(occurrenceOf(event, 0, 0, std::string()).searchText(), number);
    if (event.title.empty()) add(CalendarEvent::titleFrom(std::nullopt), number);
  }
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> sorted(
      std::make_move_iterator(eventsOf.begin()), std::make_move_iterator(eventsOf.end()));
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  eventsOf.clear();
  std::vector<std::string> words;
  words.reserve(sorted.size());
  wordEventsFrom_.reserve(sorted.size() + 1);
  for (auto& [word, holding] : sorted) {
    words.push_back(std::move(word));
    wordEventsFrom_.push_back(static_cast<std::uint32_t>(wordEvents_.size()));
    wordEvents_.insert(wordEvents_.end(), holding.begin(), holding.end());
    holding = {};
  }
  words_ = SortedWords(words);
  wordEventsFrom_.push_back(static_cast<std::uint32_t>(wordEvents_.size()));
  wordEvents_.shrink_to_fit();
}

std::optional<std::vector<bool>> ICalendarFile::eventsMeeting(
    const CalendarStore::Reading& reading, const std::string& calendarTitle) const {
  if (reading.needs.empty()) return std::nullopt;
  const std::vector<std::string> titleWords = CalendarStore::Reading::wordsOf(calendarTitle);
  // Per event, how many of the needs so far its words meet.
  std::vector<std::uint16_t> met(events_.size(), 0);
  std::uint16_t needed = 0;
  for (const auto& need : reading.needs) {
    if (std::any_of(titleWords.begin(), titleWords.end(),
                    [&](const std::string& word) { return need.metBy(word); })) {
      continue;  // every event of the calendar meets it
    }
    for (std::size_t place = words_.lowerBound(need.prefix);
         place < words_.size() && words_[place].starts_with(need.prefix); ++place) {
      if (!need.passes(words_[place])) continue;
      for (std::uint32_t at = wordEventsFrom_[place]; at < wordEventsFrom_[place + 1]; ++at) {
        const std::uint32_t event = wordEvents_[at];
        if (met[event] == needed) met[event] = needed + 1;
      }
    }
    ++needed;
  }
  std::vector<bool> meeting(events_.size());
  for (std::size_t event = 0; event < events_.size(); ++event) meeting[event] = met[event] == needed;
  return meeting;
}

// Each event that happens once is placed now, as an expansion over its own start would place
// it; the others wait for a range.
void ICalendarFile::indexByStart() {
  for (std::size_t index = 0; index < events_.size(); ++index) {
    const Event& event = events_[index];
    const auto number = static_cast<std::uint32_t>(index);
    if (!event.rules.empty() || !event.extraStarts.empty()) {
      if (!event.cancelled) repeating_.push_back(number);
      continue;
    }
    if (event.cancelled) continue;
    const std::time_t start = *instantOf(event.start);
    const Expansion once = expand(event, start, start, 1, {});
    if (once.occurrences.empty()) continue;
    const auto [from, to] = once.occurrences.front();
    singles_.push_back({.start = from, .end = to, .event = number});
    longestSingle_ = std::max(longestSingle_, to - from);
  }
  std::stable_sort(singles_.begin(), singles_.end(),
                   [](const Single& a, const Single& b) { return a.start < b.start; });
  std::vector<std::pair<std::uint32_t, std::uint32_t>> places;
  places.reserve(singles_.size());
  for (std::size_t at = 0; at < singles_.size(); ++at) {
    places.emplace_back(singles_[at].event, static_cast<std::uint32_t>(at));
  }
  std::sort(places.begin(), places.end());
  singleEvents_.reserve(places.size());
  singleAt_.reserve(places.size());
  for (const auto& [event, at] : places) {
    singleEvents_.push_back(event);
    singleAt_.push_back(at);
  }
  expansions_.resize(repeating_.size());
}

std::vector<std::uint32_t> ICalendarFile::eventsNear(std::time_t from, std::time_t to) const {
  std::vector<std::uint32_t> near;
  // An occurrence overlapping the range starts at most the longest one's length before it.
  const std::time_t earliest =
      from < std::numeric_limits<std::time_t>::min() + longestSingle_ ? from : from - longestSingle_;
  auto single = std::lower_bound(singles_.begin(), singles_.end(), earliest,
                                 [](const Single& s, std::time_t at) { return s.start < at; });
  for (; single != singles_.end() && single->start <= to; ++single) {
    if (occurrenceOverlaps({single->start, single->end}, from, to)) near.push_back(single->event);
  }
  const auto singlesEnd = static_cast<std::ptrdiff_t>(near.size());
  near.insert(near.end(), repeating_.begin(), repeating_.end());
  std::sort(near.begin(), near.begin() + singlesEnd);
  std::inplace_merge(near.begin(), near.begin() + singlesEnd, near.end());
  return near;
}

const ICalendarFile::Single* ICalendarFile::singleOf(std::uint32_t event) const {
  const auto found = std::lower_bound(singleEvents_.begin(), singleEvents_.end(), event);
  if (found == singleEvents_.end() || *found != event) return nullptr;
  return &singles_[singleAt_[static_cast<std::size_t>(found - singleEvents_.begin())]];
}

bool ICalendarFile::readEvents(const ICalendarParts::Lines& lines) {
  const auto walk = ICalendarParts::walk(
      lines, {.begins = [](std::size_t) {},
              .wants = [](std::string_view kind) { return kind == "VEVENT"; },
              .part = [this](std::size_t calendar, std::string_view,
                             std::string text) { readEvent(calendar, text); },
              .property = [](std::size_t, std::string_view) {},
              .tooLarge = [this](std::size_t, std::string_view) { ++eventsTooLarge_; }});
  return walk.outcome == ICalendarParts::Outcome::whole;
}

namespace {

// "1 event with" or "3 events with".
std::string counted(std::size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// 100000 as "100,000".
std::string grouped(std::size_t number) {
  std::string digits = std::to_string(number);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

}  // namespace

std::string ICalendarFile::leftOut() const {
  const std::string bounds = "more than " + grouped(ICalendarParts::kMaxPartLines) + " lines or " +
                             std::to_string(ICalendarParts::kMaxPartBytes >> 20) + " MB";
  const ICalendarOutlines::LeftOut& zones = outlines_.leftOut();
  std::vector<std::string> parts;
  if (eventsTooLarge_ > 0) {
    parts.push_back(counted(eventsTooLarge_, "event with " + bounds + " is",
                            "events with " + bounds + " each are") +
                    " left out");
  }
  if (zones.zonesPastTheBounds > 0) {
    parts.push_back(counted(zones.zonesPastTheBounds, "time zone is not used: with", "time zones are not used: with") +
                    " the file's other zones they would hold " + bounds + ", or list more than " +
                    grouped(ICalendarTimeZones::kMaxChangesPerFile) + " changes");
  }
  if (zones.zonesLikeNoPlace > 0) {
    parts.push_back(counted(zones.zonesLikeNoPlace, "time zone is not used: it changes its",
                            "time zones are not used: they change their") +
                    " offset more often than any real place's zone (a rule repeating more often "
                    "than yearly, or more than " + grouped(ICalendarTimeZones::kMaxChanges) +
                    " changes)");
  }
  if (zones.zonesPastTheBounds + zones.zonesLikeNoPlace > 0) {
    parts.push_back("times given in a zone not used are read in the system's zone of the same "
                    "name, or else as local time");
  }
  return text::joined(parts, "; ");
}

// The event is read as its calendar's child, where its times find the calendar's zones, and
// freed at once: only what `Event` keeps of it stays.
void ICalendarFile::readEvent(std::size_t calendar, const std::string& text) {
  const ICalendarOutlines::Turn turn = outlines_.calendar(calendar);
  icalcomponent* parent = turn.calendar();
  if (parent == nullptr) return;  // the file changed between the two walks
  const Component event{ICalendarParts::parse(text), icalcomponent_free};
  if (!event || icalcomponent_isa(event.get()) != ICAL_VEVENT_COMPONENT) return;
  icalcomponent_add_component(parent, event.get());
  if (auto read = eventOf(event.get())) events_.push_back(std::move(*read));
  icalcomponent_remove_component(parent, event.get());
}

ICalendarFile::~ICalendarFile() = default;

std::uint64_t ICalendarFile::zoneListingsAgain() { return zoneListingsAgainSoFar.load(); }

bool ICalendarFile::overlaps(Date start, Date end, DateInterval range) {
  return spansOverlap(start, end, range.start, range.end);
}

ICalendarFile::Expansion ICalendarFile::expand(const Event& event, std::time_t from, std::time_t to,
                                               std::size_t limit,
                                               const CalendarStore::Reading& reading) const {
  Expansion expansion{.from = from, .to = to, .complete = true};
  std::vector<Start> starts = {{event.start, *instantOf(event.start)}};
  for (const auto& rule : event.rules) {
    if (!appendRuleStarts(event, rule, from, to, limit, walk_, reading, starts, ruleSteps_)) {
      expansion.complete = false;
    }
  }
  for (const auto& extra : event.extraStarts) {
    if (const auto instant = instantOf(extra)) starts.push_back({extra, *instant});
  }
  std::vector<Occurrence> occurrences;
  occurrences.reserve(starts.size());
  for (const auto& start : starts) occurrences.push_back(occurrenceAt(event, start.time, start.instant));
  std::stable_sort(occurrences.begin(), occurrences.end(),
                   [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; });
  // An instance of its own replaces an occurrence of the repeating event, never itself.
  const auto standIns = event.replaces ? replaced_.end() : replaced_.find(*event.uid);
  std::optional<std::time_t> previous;
  for (const auto& occurrence : occurrences) {
    if (expansion.occurrences.size() >= limit) {
      expansion.complete = false;
      break;
    }
    if (previous == occurrence.start) continue;
    previous = occurrence.start;
    if (std::binary_search(event.excluded.begin(), event.excluded.end(), occurrence.start)) {
      continue;
    }
    // The clock holds no instant after 2262 or before 1677: such an occurrence is left out.
    if (!clockHolds(static_cast<double>(occurrence.start)) ||
        !clockHolds(static_cast<double>(occurrence.end))) {
      continue;
    }
    if (standIns != replaced_.end() && standIns->second.contains(occurrence.start)) continue;
    if (occurrenceOverlaps(occurrence, from, to)) {
      expansion.occurrences.emplace_back(occurrence.start, occurrence.end);
    }
  }
  return expansion;
}

void ICalendarFile::appendOccurrences(DateInterval range, std::size_t limit,
                                      const std::string& calendarTitle,
                                      std::vector<CalendarEvent>& into,
                                      const CalendarStore::Reading& reading) const {
  const std::time_t from = std::chrono::system_clock::to_time_t(range.start);
  const std::time_t to = std::chrono::system_clock::to_time_t(range.end);
  const auto [windowFrom, windowTo] = dayWindow(from, to);
  std::vector<std::uint32_t> near = eventsNear(from, to);
  if (const auto meeting = eventsMeeting(reading, calendarTitle)) {
    std::erase_if(near, [&](std::uint32_t event) { return !(*meeting)[event]; });
  }
  // Each event first gets its share of the room, then the room left goes to the events in
  // order: one event repeating every minute never crowds out the file's other events.
  const std::size_t room = limit > into.size() ? limit - into.size() : 0;
  const std::size_t share = std::max<std::size_t>(1, room / std::max<std::size_t>(1, near.size()));
  std::vector<std::size_t> taken(near.size(), 0);
  std::map<std::size_t, Expansion> exact;
  // Per event, whether the reading keeps it: asked once, when the event is first reached.
  enum class Answer : char { unasked, keep, leave };
  std::vector<Answer> answers(reading.keeps ? near.size() : 0, Answer::unasked);
  const auto readingKeeps = [&](std::size_t at) {
    if (!reading.keeps) return true;
    if (answers[at] == Answer::unasked) {
      const Event& event = events_[near[at]];
      const Occurrence first = occurrenceAt(event, event.start, *instantOf(event.start));
      answers[at] = reading.keeps(occurrenceOf(event, first.start, first.end, calendarTitle))
                        ? Answer::keep
                        : Answer::leave;
    }
    return answers[at] == Answer::keep;
  };
  // The occurrences of the `at`th near event, as start and end; each repeating one expanded
  // over whole days and kept, so the next search, whose range moved with the clock, filters
  // them again; an expansion cut short is redone for the exact range. Null once the reading is
  // over.
  std::vector<std::pair<std::time_t, std::time_t>> once(1);
  const auto occurrencesAt =
      [&](std::size_t at) -> const std::vector<std::pair<std::time_t, std::time_t>>* {
    const std::uint32_t index = near[at];
    if (const Single* single = singleOf(index)) {
      once.front() = {single->start, single->end};
      return &once;
    }
    const Event& event = events_[index];
    const auto slot = static_cast<std::size_t>(
        std::lower_bound(repeating_.begin(), repeating_.end(), index) - repeating_.begin());
    Expansion& kept = expansions_[slot];
    if (kept.from != windowFrom || kept.to != windowTo) {
      kept = expand(event, windowFrom, windowTo, kMaxKeptOccurrences, reading);
      if (reading.isOver()) {
        kept = {};  // cut short by the reading: not kept for the next search
        return nullptr;
      }
    }
    if (kept.complete) return &kept.occurrences;
    auto [found, isNew] = exact.try_emplace(at);
    if (isNew) found->second = expand(event, from, to, room, reading);
    return &found->second.occurrences;
  };
  for (const std::size_t cap : {share, room}) {
    for (std::size_t at = 0; at < near.size() && into.size() < limit; ++at) {
      if (reading.isOver()) return;
      if (!readingKeeps(at)) continue;
      const auto* occurrences = occurrencesAt(at);
      if (occurrences == nullptr) return;
      const Event& event = events_[near[at]];
      std::size_t& next = taken[at];
      std::size_t added = 0;
      for (; next < occurrences->size() && added < cap; ++next) {
        if (into.size() >= limit || reading.isOver()) return;
        const auto& [start, end] = (*occurrences)[next];
        if (!occurrenceOverlaps({start, end}, from, to)) continue;
        ++added;
        into.push_back(occurrenceOf(event, start, end, calendarTitle));
      }
    }
  }
}

}  // namespace mivora
