#include "core/understanding/temporal/TemporalRecognisers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "core/understanding/temporal/TemporalInstants.h"

namespace mivora {
namespace {

using Unit = Calendar::Unit;

// Unit lengths at which an offset ("2 days ago") becomes a whole calendar period: a day from
// one day on, a week from one week on, a month from 30 days on.
constexpr std::int64_t kDaySeconds = 86'400;
constexpr std::int64_t kWeekSeconds = 604'800;
constexpr std::int64_t kMonthSeconds = 2'592'000;

// A day found from a single date, when the calendar cannot say where the next day begins.
constexpr std::int64_t kDayIntervalSeconds = 86'399;
constexpr std::int64_t kHalfSecondNanoseconds = instants::kNanosecondsPerSecond / 2;

// How far before a duration's unit its lead may stand ("within the last 3 days").
constexpr std::size_t kLeadReach = 4;
constexpr std::string_view kFillerBeforeCount = "the";

constexpr int kDaysPerWeek = 7;
constexpr std::int64_t kMaxDayOfMonth = 31;
constexpr std::int64_t kEarliestMonthDateYear = 1900;  // a year after a month date exceeds it
constexpr std::int64_t kLastWeekDays = 14;             // "last week" reaches two weeks back, to now

constexpr std::int64_t kFirstYear = 1900;
constexpr std::int64_t kLastYear = 2100;
constexpr std::size_t kYearCharacters = 4;

constexpr int kNoon = 12;
constexpr int kHoursPerDay = 24;
constexpr std::array<std::string_view, 4> kClockLeads = {"at", "around", "about", "near"};

std::unordered_set<std::string> wordSet(const std::vector<std::string>& words) {
  return {words.begin(), words.end()};
}

// A decimal integer: ASCII digits with an optional leading sign, within 64 bits.
std::optional<std::int64_t> readInteger(std::string_view word) {
  if (!word.empty() && word.front() == '+') {
    word.remove_prefix(1);
    if (!word.empty() && word.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || error != std::errc() || end != word.data() + word.size()) {
    return std::nullopt;
  }
  return value;
}

std::string_view withoutOrdinalSuffix(std::string_view word) {
  for (const std::string_view suffix : {"st", "nd", "rd", "th"}) {
    if (word.ends_with(suffix)) return word.substr(0, word.size() - suffix.size());
  }
  return word;
}

std::optional<std::int64_t> dayOfMonth(const std::string& word) {
  const auto day = readInteger(withoutOrdinalSuffix(word));
  if (!day || *day < 1 || *day > kMaxDayOfMonth) return std::nullopt;
  return day;
}

std::optional<std::int64_t> yearAfterMonthDate(const std::string& word) {
  const auto year = readInteger(word);
  if (!year || *year <= kEarliestMonthDateYear) return std::nullopt;
  return year;
}

std::optional<Unit> periodUnit(const std::string& word) {
  if (word == "week") return Unit::week;
  if (word == "month") return Unit::month;
  if (word == "year") return Unit::year;
  return std::nullopt;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The clock pattern ^(\d{1,2})(?::(\d{2}))?(am|pm)?$ read by hand: the hour digits, the minute
// digits when written, and the meridiem suffix.
struct ClockWord {
  int hour;
  std::optional<int> minute;
  std::string_view meridiem;
};

std::optional<ClockWord> clockWord(std::string_view word) {
  ClockWord clock{};
  if (word.ends_with("am") || word.ends_with("pm")) {
    clock.meridiem = word.substr(word.size() - 2);
    word.remove_suffix(2);
  }
  std::size_t hourDigits = 0;
  while (hourDigits < word.size() && hourDigits < 2 && isDigit(word[hourDigits])) ++hourDigits;
  if (hourDigits == 0) return std::nullopt;
  clock.hour = std::stoi(std::string(word.substr(0, hourDigits)));
  const std::string_view rest = word.substr(hourDigits);
  if (rest.empty()) return clock;
  if (rest.size() != 3 || rest[0] != ':' || !isDigit(rest[1]) || !isDigit(rest[2])) {
    return std::nullopt;
  }
  clock.minute = (rest[1] - '0') * 10 + (rest[2] - '0');
  return clock;
}

bool isClockLead(const std::string& word) {
  return std::find(kClockLeads.begin(), kClockLeads.end(), word) != kClockLeads.end();
}

// A modulus that stays in 0…6 for any weekday number the lexicon may hold.
int weekdayDistance(std::int64_t from, std::int64_t to) {
  const auto difference =
      static_cast<int>(to % kDaysPerWeek) - static_cast<int>(from % kDaysPerWeek);
  return (difference % kDaysPerWeek + kDaysPerWeek) % kDaysPerWeek;
}

// A period that ends one second before the next one begins.
std::optional<DateInterval> closedPeriod(std::optional<DateInterval> period) {
  if (!period) return std::nullopt;
  const auto end = instants::shifted(period->end, -1);
  if (!end) return std::nullopt;
  return DateInterval{period->start, *end};
}

}  // namespace

TemporalRecognisers::TemporalRecognisers(TemporalLexicon lexicon,
                                         std::shared_ptr<const Calendar> calendar)
    : lexicon_(std::move(lexicon)),
      calendar_(std::move(calendar)),
      durationLeads_(wordSet(lexicon_.durationLeads)),
      agoWords_(wordSet(lexicon_.agoWords)),
      thisWords_(wordSet(lexicon_.thisWords)),
      previousWords_(wordSet(lexicon_.previousWords)),
      nextWords_(wordSet(lexicon_.nextWords.value_or(std::vector<std::string>{}))) {
  std::vector<std::string> relativeDayKeys;
  for (const auto& [key, offset] : lexicon_.relativeDays) relativeDayKeys.push_back(key);
  relativeDayPhrases_ = preparedPhrases(relativeDayKeys);
  for (const auto& part : lexicon_.dayparts)
    daypartPhrases_.push_back(preparedPhrases(part.aliases));
  for (const auto& entry : lexicon_.recency)
    recencyPhrases_.push_back(preparedPhrases(entry.aliases));
}

Date TemporalRecognisers::startOfToday(Date now) const {
  return calendar_->startOfDay(now).value_or(now);
}

std::optional<std::int64_t> TemporalRecognisers::number(const std::string& word) const {
  if (const auto value = readInteger(word)) return value;
  const auto found = lexicon_.numberWords.find(word);
  if (found == lexicon_.numberWords.end()) return std::nullopt;
  return found->second;
}

// ---- Durations and offsets -------------------------------------------------------------

std::optional<TemporalMatch> TemporalRecognisers::durationOrOffset(TemporalParse& parse,
                                                                   Date now) const {
  for (std::size_t a = 0; a < parse.size(); ++a) {
    const auto unit = lexicon_.units.find(parse.word(a));
    if (parse.word(a).empty() || unit == lexicon_.units.end()) continue;
    // A negative length would end the interval before it starts; it counts as no time.
    const std::int64_t unitSeconds = std::max<std::int64_t>(unit->second, 0);
    std::optional<std::int64_t> count;
    if (a > 0) count = number(parse.word(a - 1));
    if (count) count = std::max<std::int64_t>(*count, 0);
    if (count && a + 1 < parse.size() && contains(agoWords_, parse.word(a + 1))) {
      if (auto match = offset(parse, a, *count, unitSeconds, now)) return match;
      continue;
    }
    if (auto match = leadForm(parse, a, count, unitSeconds, now)) return match;
  }
  return std::nullopt;
}

// "<count> <unit> ago": a day or more names the whole calendar period around the instant that
// far back; less than a day names a window around it, no later than now.
std::optional<TemporalMatch> TemporalRecognisers::offset(TemporalParse& parse,
                                                         std::size_t unitPosition,
                                                         std::int64_t count,
                                                         std::int64_t unitSeconds, Date now) const {
  const auto total = instants::product(count, unitSeconds);
  if (!total) return std::nullopt;
  // Whole days go back by calendar days, so "two days ago" an hour after a clock change is
  // still the day before yesterday; other spans by their seconds.
  const auto anchor = *total % kDaySeconds == 0
                          ? calendar_->adding(Unit::day, -(*total / kDaySeconds), now)
                          : instants::shifted(now, -*total);
  if (!anchor) return std::nullopt;
  std::optional<DateInterval> interval;
  if (unitSeconds >= kDaySeconds) {
    const Unit period = unitSeconds < kWeekSeconds    ? Unit::day
                        : unitSeconds < kMonthSeconds ? Unit::week
                                                      : Unit::month;
    interval = closedPeriod(calendar_->period(period, *anchor));
  }
  if (!interval) {
    const auto half = instants::product(std::max(unitSeconds, *total), kHalfSecondNanoseconds);
    if (!half) return std::nullopt;
    const auto start = instants::shiftedNanoseconds(*anchor, -*half);
    const auto end = instants::shiftedNanoseconds(*anchor, *half);
    if (!start || !end) return std::nullopt;
    interval = DateInterval{*start, std::min(*end, now)};
  }
  const std::array<std::size_t, 3> used = {unitPosition - 1, unitPosition, unitPosition + 1};
  parse.consume(used);
  return parse.match(*interval);
}

// "[lead] [the] [count] <unit>": the span reaching back to now. Without a count only a unit
// shorter than a day counts once ("last hour"); "last week" is left to calendar periods.
std::optional<TemporalMatch> TemporalRecognisers::leadForm(TemporalParse& parse,
                                                           std::size_t unitPosition,
                                                           std::optional<std::int64_t> count,
                                                           std::int64_t unitSeconds,
                                                           Date now) const {
  std::vector<std::size_t> used = {unitPosition};
  if (count) used.push_back(unitPosition - 1);
  const std::size_t firstBefore = count ? 2 : 1;
  bool leadSeen = false;
  for (std::size_t back = firstBefore; back <= kLeadReach && back <= unitPosition; ++back) {
    const std::string& word = parse.word(unitPosition - back);
    if (word == kFillerBeforeCount) {
      used.push_back(unitPosition - back);
    } else if (contains(durationLeads_, word)) {
      used.push_back(unitPosition - back);
      leadSeen = true;
    } else {
      break;
    }
  }
  if (!leadSeen) return std::nullopt;
  if (!count && unitSeconds >= kDaySeconds) return std::nullopt;
  const auto span = instants::product(count.value_or(1), unitSeconds);
  if (!span) return std::nullopt;
  const auto start = instants::shifted(now, -*span);
  if (!start) return std::nullopt;
  parse.consume(used);
  return parse.match({*start, now});
}

// ---- Day anchors -------------------------------------------------------------------------

// A month date decides over a weekday beside it: in "wednesday 16 december" the weekday only
// names the day of that date, and is taken with it.
std::optional<DateInterval> TemporalRecognisers::dayAnchor(TemporalParse& parse, Date now) const {
  if (const auto hit = parse.find(relativeDayPhrases_)) return relativeDay(parse, *hit, now);
  if (auto date = monthDate(parse, now)) {
    for (std::size_t k = 0; k < parse.size(); ++k) {
      if (!parse.isConsumed(k) && lexicon_.weekdays.contains(parse.word(k))) parse.consume(k);
    }
    return date;
  }
  for (std::size_t k = 0; k < parse.size(); ++k) {
    const std::string& word = parse.word(k);
    if (!word.empty() && !parse.isConsumed(k) && lexicon_.weekdays.contains(word)) {
      return weekday(parse, k, now);
    }
  }
  return std::nullopt;
}

std::optional<DateInterval> TemporalRecognisers::relativeDay(TemporalParse& parse,
                                                             const TemporalParse::PhraseHit& hit,
                                                             Date now) const {
  // A key written with runs of spaces finds its words but names no offset: today.
  std::string key;
  for (const std::string& word : *hit.phrase) key += (key.empty() ? "" : " ") + word;
  const auto offset = lexicon_.relativeDays.find(key);
  const std::int64_t days = offset == lexicon_.relativeDays.end() ? 0 : offset->second;
  parse.consume(parse.span(*hit.phrase, hit.index));
  const auto date = calendar_->adding(Unit::day, days, startOfToday(now));
  return date ? day(*date) : std::nullopt;
}

// A bare weekday is today or its latest past occurrence; a previous word before today's own
// weekday means a week ago; a next word means the coming occurrence, 1 to 7 days ahead.
std::optional<DateInterval> TemporalRecognisers::weekday(TemporalParse& parse, std::size_t k,
                                                         Date now) const {
  const Date today = startOfToday(now);
  const std::int64_t wanted = lexicon_.weekdays.at(parse.word(k));
  const int current = calendar_->dayFields(today).weekday;
  std::vector<std::size_t> used = {k};
  const std::string* before = k > 0 ? &parse.word(k - 1) : nullptr;
  const bool previous = before && contains(previousWords_, *before);
  const bool next = before && contains(nextWords_, *before);
  if (previous || next) used.push_back(k - 1);
  std::int64_t days = 0;
  if (next) {
    const int ahead = weekdayDistance(current, wanted);
    days = ahead == 0 ? kDaysPerWeek : ahead;
  } else {
    const int back = weekdayDistance(wanted, current);
    days = -(back == 0 && previous ? kDaysPerWeek : back);
  }
  parse.consume(used);
  const auto date = calendar_->adding(Unit::day, days, today);
  return date ? day(*date) : std::nullopt;
}

// "march 3", "3 march", "march 3rd 2024", "3rd of march". Without a year or "of", a date
// still ahead of now means last year's; where the parse reads such dates as the coming ones, a
// date already past means next year's.
std::optional<DateInterval> TemporalRecognisers::monthDate(TemporalParse& parse, Date now) const {
  const std::size_t size = parse.size();
  for (std::size_t s = 0; s < size; ++s) {
    const auto month = lexicon_.months.find(parse.word(s));
    if (parse.word(s).empty() || month == lexicon_.months.end()) continue;
    std::vector<std::size_t> candidates;
    if (s + 1 < size) candidates.push_back(s + 1);
    if (s >= 1) candidates.push_back(s - 1);
    if (s >= 2) candidates.push_back(s - 2);
    for (const std::size_t c : candidates) {
      const auto dayNumber = dayOfMonth(parse.word(c));
      if (!dayNumber) continue;
      std::vector<std::size_t> used = {s, c};
      std::optional<std::int64_t> year;
      if (s + 1 < size && c != s + 1 && (year = yearAfterMonthDate(parse.word(s + 1)))) {
        used.push_back(s + 1);
      } else if (c == s + 1 && s + 2 < size && (year = yearAfterMonthDate(parse.word(s + 2)))) {
        used.push_back(s + 2);
      }
      if (c + 2 == s && parse.word(s - 1) == "of") used.push_back(s - 1);
      auto date =
          calendar_->date(year.value_or(calendar_->dayFields(now).year), month->second, *dayNumber);
      if (!date) continue;
      if (!year) parse.noteYearlessDate();
      if (!year && parse.readsComingDates() && *date < startOfToday(now)) {
        date = calendar_->adding(Unit::year, 1, *date).value_or(*date);
      } else if (*date > now && used.size() == 2 && !parse.readsComingDates()) {
        date = calendar_->adding(Unit::year, -1, *date).value_or(*date);
      }
      parse.consume(used);
      return day(calendar_->startOfDay(*date).value_or(*date));
    }
  }
  return std::nullopt;
}

// The calendar day that begins at `first`, to one second before the next day begins: 23 or 25
// hours long on the day of a clock change.
std::optional<DateInterval> TemporalRecognisers::day(Date first) const {
  if (auto whole = closedPeriod(calendar_->period(Unit::day, first))) return whole;
  const auto last = instants::shifted(first, kDayIntervalSeconds);
  if (!last) return std::nullopt;
  return DateInterval{first, *last};
}

// ---- Clock times, dayparts, recency ------------------------------------------------------

// A number is a clock time only with a meridiem, a colon, or a lead word such as "at".
std::optional<TemporalRecognisers::ClockTime> TemporalRecognisers::clockTime(
    TemporalParse& parse) const {
  for (std::size_t u = 0; u < parse.size(); ++u) {
    if (parse.word(u).empty() || parse.isConsumed(u)) continue;
    const auto clock = clockWord(parse.word(u));
    if (!clock) continue;
    std::vector<std::size_t> used = {u};
    std::string_view meridiem = clock->meridiem;
    if (meridiem.empty() && u + 1 < parse.size() &&
        (parse.word(u + 1) == "am" || parse.word(u + 1) == "pm")) {
      meridiem = parse.word(u + 1);
      used.push_back(u + 1);
    }
    const bool led = u > 0 && isClockLead(parse.word(u - 1));
    if ((meridiem.empty() && !clock->minute && !led) || clock->hour >= kHoursPerDay) continue;
    int hour = clock->hour;
    if (meridiem == "pm" && hour < kNoon) hour += kNoon;
    if (meridiem == "am" && hour == kNoon) hour = 0;
    if (led) used.push_back(u - 1);
    parse.consume(used);
    return ClockTime{hour, clock->minute.value_or(0)};
  }
  return std::nullopt;
}

std::optional<TemporalRecognisers::DaypartFinding> TemporalRecognisers::daypartMatch(
    TemporalParse& parse) const {
  for (std::size_t n = 0; n < lexicon_.dayparts.size(); ++n) {
    const auto hit = parse.find(daypartPhrases_[n]);
    if (!hit) continue;
    const TemporalLexicon::Daypart& part = lexicon_.dayparts[n];
    std::vector<std::size_t> used = parse.span(*hit->phrase, hit->index);
    std::optional<std::int64_t> dayOffset = part.impliesDayOffset;
    if (hit->index > 0) {
      const std::string& before = parse.word(hit->index - 1);
      if (lexicon_.lastModifiesDayparts && contains(previousWords_, before)) {
        used.push_back(hit->index - 1);
        dayOffset = -1;
      } else if (contains(thisWords_, before)) {
        used.push_back(hit->index - 1);
        dayOffset = 0;
      }
    }
    parse.consume(used);
    return DaypartFinding{&part, dayOffset};
  }
  return std::nullopt;
}

std::optional<std::int64_t> TemporalRecognisers::recencyMatch(TemporalParse& parse) const {
  for (std::size_t n = 0; n < lexicon_.recency.size(); ++n) {
    const auto hit = parse.find(recencyPhrases_[n]);
    if (!hit) continue;
    parse.consume(parse.span(*hit->phrase, hit->index));
    return std::max<std::int64_t>(lexicon_.recency[n].minutes, 0);
  }
  return std::nullopt;
}

// ---- Calendar periods --------------------------------------------------------------------

std::optional<DateInterval> TemporalRecognisers::calendarPeriod(TemporalParse& parse,
                                                                Date now) const {
  if (auto period = relativePeriod(parse, now)) return period;
  return yearPeriod(parse);
}

std::optional<DateInterval> TemporalRecognisers::relativePeriod(TemporalParse& parse,
                                                                Date now) const {
  for (std::size_t e = 1; e < parse.size(); ++e) {
    const auto unit = periodUnit(parse.word(e));
    if (!unit) continue;
    if (auto interval = periodAfterWord(parse.word(e - 1), *unit, now)) {
      const std::array<std::size_t, 2> used = {e - 1, e};
      parse.consume(used);
      return interval;
    }
  }
  return std::nullopt;
}

// The period a modifier word names: this one so far, the whole next one, the past span of
// one period, or the whole previous one ("last week" alone reaches two weeks back to now).
std::optional<DateInterval> TemporalRecognisers::periodAfterWord(const std::string& modifier,
                                                                 Unit unit, Date now) const {
  const auto current = calendar_->period(unit, now);
  if (!current) return std::nullopt;
  if (contains(thisWords_, modifier)) return DateInterval{current->start, now};
  if (contains(nextWords_, modifier)) {
    if (auto next = wholePeriod(unit, calendar_->adding(unit, 1, current->start))) return next;
  }
  if (modifier == "past") {
    return DateInterval{calendar_->adding(unit, -1, now).value_or(current->start), now};
  }
  if (!contains(previousWords_, modifier)) return std::nullopt;
  if (unit == Unit::week) {
    if (const auto start = calendar_->adding(Unit::day, -kLastWeekDays, startOfToday(now))) {
      return DateInterval{*start, now};
    }
  }
  return wholePeriod(unit, calendar_->adding(unit, -1, current->start));
}

// "2023", "march 2024", "2024 march", "march of 2024", "2023 year".
std::optional<DateInterval> TemporalRecognisers::yearPeriod(TemporalParse& parse) const {
  const std::size_t size = parse.size();
  for (std::size_t f = 0; f < size; ++f) {
    const std::string& word = parse.word(f);
    const auto year = word.size() == kYearCharacters ? readInteger(word) : std::nullopt;
    if (!year || *year < kFirstYear || *year > kLastYear) continue;
    std::vector<std::size_t> used = {f};
    std::optional<std::int64_t> month;
    std::vector<std::size_t> monthCandidates;
    if (f >= 1) monthCandidates.push_back(f - 1);
    if (f >= 2) monthCandidates.push_back(f - 2);
    if (f + 1 < size) monthCandidates.push_back(f + 1);
    for (const std::size_t m : monthCandidates) {
      const auto found = lexicon_.months.find(parse.word(m));
      if (found == lexicon_.months.end()) continue;
      month = found->second;
      used.push_back(m);
      break;
    }
    if (f + 1 < size && (parse.word(f + 1) == "year" || parse.word(f + 1) == "years")) {
      used.push_back(f + 1);
    }
    const auto interval =
        wholePeriod(month ? Unit::month : Unit::year, calendar_->date(*year, month.value_or(1), 1));
    if (!interval) continue;
    parse.consume(used);
    return interval;
  }
  return std::nullopt;
}

std::optional<DateInterval> TemporalRecognisers::wholePeriod(Unit unit,
                                                             std::optional<Date> instant) const {
  if (!instant) return std::nullopt;
  return closedPeriod(calendar_->period(unit, *instant));
}

}  // namespace mivora
