#include "core/sources/CalendarEventCapability.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/model/MetadataKey.h"
#include "core/model/SystemToggle.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Text.h"
#include "core/sources/TextMatch.h"
#include "core/understanding/analysis/QueryLexicon.h"
#include "core/understanding/temporal/TemporalLexicon.h"
#include "platform/IcuCalendar.h"

namespace mivora {
namespace {

using std::chrono::seconds;

constexpr auto kDay = seconds(86'400);
constexpr auto kPastReach = 365 * kDay;
constexpr auto kFutureReach = 400 * kDay;
constexpr auto kNearNow = seconds(120);
constexpr auto kWeek = seconds(604'800);
constexpr double kEventScore = 0.8;
constexpr double kNoEventsScore = 0.9;
constexpr double kAccessScore = 1.0;
constexpr std::string_view kSeparator = " \u00B7 ";
constexpr std::string_view kCalendarApp = "Calendar";
constexpr std::string_view kAllDaySuffix = ", all day";
// The characters a URL path keeps as they are, besides letters and digits.
constexpr std::string_view kPathCharacters = "-._~!$&'()*+,;=:@/";

const std::vector<std::string> kFallbackNextWords = {"next", "upcoming"};

std::string key(std::string_view name) { return std::string(name); }

// Made once: each fetch is a keystroke, and ICU's calendar takes long to build.
std::shared_ptr<const Calendar> userCalendar() {
  static const std::shared_ptr<const Calendar> calendar = [] {
    std::shared_ptr<const Calendar> own = IcuCalendar::make();
    return own ? own : IcuCalendar::make("UTC");
  }();
  return calendar;
}

bool sameDay(const Calendar& calendar, Date a, Date b) {
  return calendar.startOfDay(a) == calendar.startOfDay(b);
}

std::string dayLabel(Date start, Date now, const Calendar& calendar,
                     const EventDateFormatter& formatter) {
  if (sameDay(calendar, start, now)) return "Today";
  const auto dayFrom = [&](int offset) { return calendar.adding(Calendar::Unit::day, offset, now); };
  if (const auto tomorrow = dayFrom(1); tomorrow && sameDay(calendar, start, *tomorrow)) {
    return "Tomorrow";
  }
  if (const auto yesterday = dayFrom(-1); yesterday && sameDay(calendar, start, *yesterday)) {
    return "Yesterday";
  }
  return formatter.day(start);
}

// The range widened to the end of the week (or, for a range over a week, the month) of now,
// when it ends at about now: "this week" read at its end would otherwise hold nothing ahead.
DateInterval widenedAtNow(DateInterval range, Date now, const Calendar& calendar) {
  const auto distance = range.end > now ? range.end - now : now - range.end;
  if (distance >= kNearNow) return range;
  const auto unit = range.end - range.start <= kWeek ? Calendar::Unit::week : Calendar::Unit::month;
  if (const auto period = calendar.period(unit, now); period && period->end > range.end) {
    range.end = period->end;
  }
  return range;
}

// The range cut to what has not yet ended: from now on, and at least one second long.
DateInterval comingPart(DateInterval range, Date now) {
  range.start = std::max(now, range.start);
  range.end = std::max(now + seconds(1), range.end);
  return range;
}

std::string firstAttendees(const std::vector<std::string>& attendees, std::size_t count) {
  const std::vector<std::string> first(attendees.begin(),
                                       attendees.begin() + std::min(count, attendees.size()));
  return text::joined(first, ", ");
}

// The first `limit` of the ordered events, in their order, where the occurrences of one event
// past the first few give way to the events after them while there are any.
std::vector<CalendarEvent> firstListed(std::vector<CalendarEvent> ordered, std::size_t limit) {
  if (ordered.size() <= limit) return ordered;
  std::vector<bool> listed(ordered.size(), false);
  std::unordered_map<std::string_view, std::size_t> occurrencesOf;
  std::size_t count = 0;
  for (std::size_t i = 0; i < ordered.size() && count < limit; ++i) {
    if (++occurrencesOf[*ordered[i].identifier] > CalendarEventCapability::kOccurrencesBeforeOthers) {
      continue;
    }
    listed[i] = true;
    ++count;
  }
  for (std::size_t i = 0; i < ordered.size() && count < limit; ++i) {
    if (!listed[i]) {
      listed[i] = true;
      ++count;
    }
  }
  std::vector<CalendarEvent> first;
  first.reserve(limit);
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    if (listed[i]) first.push_back(std::move(ordered[i]));
  }
  return first;
}

// Whether an event can be ranked for the terms: every term matches when all are required, else
// at least one (the ranking keeps the best matches of those). Nothing without terms.
std::function<bool(const CalendarEvent&)> matchesWords(const std::vector<std::string>& terms,
                                                       bool requireAll) {
  if (terms.empty()) return {};
  const std::size_t needed = requireAll ? terms.size() : 1;
  return [prepared = std::make_shared<const TextMatch::Terms>(terms),
          needed](const CalendarEvent& event) {
    return prepared->matchedCount(event.searchText()) >= needed;
  };
}

// What each event's words must hold for every term to match: an event without them is passed
// over unasked.
std::vector<CalendarStore::Reading::WordNeed> wordsNeededForEvery(
    const std::vector<std::string>& terms) {
  std::vector<CalendarStore::Reading::WordNeed> needs;
  for (auto& need : TextMatch::Terms(terms).wordNeeds()) {
    needs.push_back({.prefix = std::move(need.firstCharacter), .passes = std::move(need.passes)});
  }
  return needs;
}

static_assert(CalendarEventCapability::kMaxNotesCharacters <= CalendarEvent::kKeptNotesCharacters,
              "the notes shown are all kept");

}  // namespace

CalendarEventCapability::Words CalendarEventCapability::Words::fromLexicons() {
  const auto& calendarWords = QueryLexicon::shared().calendarWords;
  return {.nextWords = TemporalLexicon::shared().nextWords,
          .calendarWords = {calendarWords.begin(), calendarWords.end()}};
}

CalendarEventCapability::CalendarEventCapability(Services services)
    : services_(std::move(services)) {}

std::vector<SearchCandidate> CalendarEventCapability::answer(
    const CapabilityRequest& search) const {
  const SearchIntent& intent = search.intent;
  const CapabilitySlots& slots = search.planSlots;
  if (!services_.settings->calendarContextEnabled()) return {};
  const auto sources = slots.find("sources");
  const bool isExplicit = sources != slots.end() && sources->second == id();
  CalendarContext& calendars = services_.context();
  if (!calendars.authorized()) {
    if (isExplicit) return {accessCandidate()};
    return {};
  }
  const Date now = search.context.referenceDate;
  const auto calendar = services_.calendar ? services_.calendar : userCalendar();
  const Words words = services_.words ? *services_.words : Words::fromLexicons();
  Request asked = request(intent.keywords, intent.timeRange, now, *calendar, words);
  if (!isExplicit && asked.terms.empty()) {
    // Only words this source reads itself ("calendar", "meetings") still ask for the events
    // beside other sources: those of the period, or without one the coming ones.
    if (intent.keywords.empty()) return {};
    if (!intent.timeRange) {
      asked.futureOnly = true;
      asked.range = comingPart(asked.range, now);
    }
  }
  // The words filter the events before they take room: a busy calendar's other events never
  // crowd out the one asked for. The room goes to the events nearest to now, which the ranking
  // lists first: what a busy range leaves out lies farthest away. One budget covers both reads.
  const CalendarStore::Reading reading{
      .stop = search.stop,
      .deadline = std::chrono::steady_clock::now() + CalendarContext::kReadBudget,
      .nearestTo = now};
  // Asked first: a calendar whose read ends meanwhile was answered from, or is still to come.
  const bool stillReading = calendars.stillReading();
  CalendarStore::Reading matching = reading;
  matching.keeps = matchesWords(asked.terms, /*requireAll=*/!isExplicit);
  // Beside other sources every word must match: the events without them cost nothing.
  if (!isExplicit) matching.needs = wordsNeededForEvery(asked.terms);
  std::vector<CalendarEvent> events = calendars.events(asked.range, matching);
  if (events.empty() && matching.keeps && isExplicit && intent.timeRange) {
    // Nothing matches the words: the whole period is the answer, and whether it held any
    // event names the row that says there is none.
    events = calendars.events(asked.range, reading);
  }
  const bool hadEvents = !events.empty();
  const std::vector<CalendarEvent> ranked =
      rank(events, {.terms = asked.terms,
                    .requireAll = !isExplicit,
                    .futureOnly = asked.futureOnly,
                    .now = now,
                    .wholePeriodIfNoneMatch = isExplicit && intent.timeRange.has_value()});
  if (isExplicit && ranked.empty()) {
    // A search stopped says nothing.
    if (reading.stop.stop_requested()) return {};
    // A calendar not read yet, or not gone through in the time of the search, may hold the
    // events asked for: they are to come, not absent.
    if (stillReading || reading.isOver()) return {readingCandidate()};
    return {noEventsCandidate(
        noEventsTitle(asked, hadEvents, intent.timeRange.has_value(), now, *calendar))};
  }
  const auto formatter = services_.formatter ? services_.formatter : EventDateFormatter::forUser();
  std::vector<SearchCandidate> candidates;
  candidates.reserve(ranked.size());
  for (const auto& event : ranked) candidates.push_back(candidate(event, now, *calendar, *formatter));
  // Until every calendar has had its first read, what is listed may be part of the answer.
  if (isExplicit && stillReading) candidates.push_back(readingCandidate());
  return candidates;
}

CalendarEventCapability::Request CalendarEventCapability::request(
    const std::vector<std::string>& keywords, const std::optional<DateInterval>& timeRange,
    Date now, const Calendar& calendar, const Words& words) {
  const std::vector<std::string>& nextWords = words.nextWords ? *words.nextWords : kFallbackNextWords;
  const auto isNextWord = [&](const std::string& word) {
    return std::find(nextWords.begin(), nextWords.end(), word) != nextWords.end();
  };
  Request request;
  for (const auto& keyword : keywords) {
    std::string word = text::lowercased(keyword);
    if (isNextWord(word)) {
      request.futureOnly = true;
    } else if (!words.calendarWords.contains(word)) {
      request.terms.push_back(std::move(word));
    }
  }
  request.range = timeRange ? widenedAtNow(*timeRange, now, calendar)
                            : DateInterval{now - kPastReach, now + kFutureReach};
  if (request.futureOnly) request.range = comingPart(request.range, now);
  return request;
}

std::vector<CalendarEvent> CalendarEventCapability::rank(std::vector<CalendarEvent> events,
                                                         const Ranking& ranking) {
  const Date now = ranking.now;
  if (ranking.futureOnly) {
    std::erase_if(events, [now](const CalendarEvent& event) { return event.end < now; });
  }
  if (!ranking.terms.empty()) {
    // The occurrences of a repeating event share their text: each text is matched once.
    std::unordered_map<std::string, std::size_t> scoreOfText;
    std::vector<std::size_t> scores;
    scores.reserve(events.size());
    for (const auto& event : events) {
      auto [known, isNew] = scoreOfText.try_emplace(event.searchText(), 0);
      if (isNew) known->second = TextMatch::matchedCount(ranking.terms, known->first);
      scores.push_back(known->second);
    }
    const std::size_t best = scores.empty() ? 0 : *std::max_element(scores.begin(), scores.end());
    if (!(ranking.wholePeriodIfNoneMatch && best == 0)) {
      const std::size_t threshold =
          ranking.requireAll ? ranking.terms.size() : std::max<std::size_t>(best, 1);
      std::vector<CalendarEvent> kept;
      for (std::size_t i = 0; i < events.size(); ++i) {
        if (scores[i] >= threshold) kept.push_back(std::move(events[i]));
      }
      events = std::move(kept);
    }
  }
  const auto ended = std::stable_partition(
      events.begin(), events.end(), [now](const CalendarEvent& event) { return event.end >= now; });
  std::stable_sort(events.begin(), ended,
                   [](const CalendarEvent& a, const CalendarEvent& b) { return a.start < b.start; });
  std::stable_sort(ended, events.end(),
                   [](const CalendarEvent& a, const CalendarEvent& b) { return a.start > b.start; });
  return firstListed(std::move(events), ranking.limit);
}

std::string CalendarEventCapability::when(const CalendarEvent& event, Date now,
                                          const Calendar& calendar,
                                          const EventDateFormatter& formatter) {
  const std::string label = dayLabel(event.start, now, calendar, formatter);
  if (event.isAllDay) return label + std::string(kAllDaySuffix);
  return label + ", " + formatter.time(event.start) + "\u2013" + formatter.time(event.end);
}

SearchCandidate CalendarEventCapability::candidate(const CalendarEvent& event, Date now,
                                                   const Calendar& calendar,
                                                   const EventDateFormatter& formatter) {
  const std::string date = when(event, now, calendar, formatter);
  const std::string searchText = event.searchText();
  const std::optional<std::string>& location = *event.location;
  const bool hasLocation = location && !location->empty();
  std::string subtitle = date;
  if (hasLocation) subtitle += std::string(kSeparator) + *location;
  if (!event.calendar.empty()) subtitle += std::string(kSeparator) + event.calendar;
  CandidateMetadata metadata = {
      {key(MetadataKey::eventWhen), date},
      {key(MetadataKey::eventCalendar), event.calendar},
      {key(MetadataKey::localSearchText), searchText},
      {key(MetadataKey::why), key(ReasonTag::calendarEvent)},
  };
  if (hasLocation) metadata[key(MetadataKey::eventLocation)] = *location;
  if (!event.attendees->empty()) {
    metadata[key(MetadataKey::eventAttendees)] = firstAttendees(*event.attendees, kMaxListedAttendees);
  }
  if (const std::optional<std::string>& notes = *event.notes; notes && !notes->empty()) {
    metadata[key(MetadataKey::eventNotes)] = text::graphemePrefix(*notes, kMaxNotesCharacters);
  }
  const auto startSeconds =
      std::chrono::duration_cast<seconds>(event.start.time_since_epoch()).count();
  return SearchCandidate({
      .id = "event::" + *event.identifier + "::" + std::to_string(startSeconds),
      .type = SearchCandidateType::calendarEvent,
      .title = event.title,
      .subtitle = subtitle,
      .modifiedAt = event.start,
      .localScore = kEventScore,
      .metadata = std::move(metadata),
      .originApp = key(kCalendarApp),
      .sourceUrl = "ical://ekevent/" + text::percentEncoded(*event.identifier, kPathCharacters) +
                   "?method=show&options=more",
  });
}

SearchCandidate CalendarEventCapability::accessCandidate() {
  constexpr SystemToggle toggle = SystemToggle::allowCalendarAccess;
  return SearchCandidate({
      .id = "toggle:" + key(toString(toggle)),
      .type = SearchCandidateType::systemToggle,
      .title = key(title(toggle)),
      .subtitle = key(subtitle(toggle)),
      .localScore = kAccessScore,
      .metadata = {{key(MetadataKey::systemToggle), key(toString(toggle))},
                   {key(MetadataKey::section), key(kCalendarApp)}},
  });
}

SearchCandidate CalendarEventCapability::noEventsCandidate(std::string title) {
  return SearchCandidate({
      .id = "event::none",
      .type = SearchCandidateType::calendarEvent,
      .title = std::move(title),
      .subtitle = "Open Calendar",
      .localScore = kNoEventsScore,
      .metadata = {{key(MetadataKey::section), key(kCalendarApp)},
                   {key(MetadataKey::why), key(ReasonTag::calendarEvent)}},
      .originApp = key(kCalendarApp),
  });
}

SearchCandidate CalendarEventCapability::readingCandidate() {
  return SearchCandidate({
      .id = "event::reading",
      .type = SearchCandidateType::calendarEvent,
      .title = std::string(kReadingTitle),
      .subtitle = "Open Calendar",
      .localScore = kNoEventsScore,
      .metadata = {{key(MetadataKey::section), key(kCalendarApp)},
                   {key(MetadataKey::why), key(ReasonTag::calendarEvent)}},
      .originApp = key(kCalendarApp),
  });
}

std::string CalendarEventCapability::noEventsTitle(const Request& request, bool hadEvents,
                                                   bool hadTimeRange, Date now,
                                                   const Calendar& calendar) const {
  if (!request.terms.empty() && (hadEvents || !hadTimeRange)) {
    return "No events match \u201C" + text::joined(request.terms, " ") + "\u201D";
  }
  if (!hadTimeRange || !sameDay(calendar, request.range.start, request.range.end)) {
    return "No events in that period";
  }
  const auto formatter = services_.formatter ? services_.formatter : EventDateFormatter::forUser();
  const std::string day = dayLabel(request.range.start, now, calendar, *formatter);
  if (day == "Today" || day == "Tomorrow" || day == "Yesterday") {
    return "No events " + text::lowercased(day);
  }
  return "No events on " + day;
}

}  // namespace mivora
