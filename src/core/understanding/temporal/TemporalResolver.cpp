#include "core/understanding/temporal/TemporalResolver.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_set>

#include "core/model/FuzzyMatcher.h"
#include "core/runtime/Text.h"
#include "core/understanding/analysis/CommonWords.h"
#include "core/understanding/temporal/TemporalInstants.h"
#include "core/understanding/temporal/TemporalParse.h"
#include "core/understanding/temporal/TemporalRecognisers.h"

namespace mivora {
namespace {

using Unit = Calendar::Unit;

// Typo snapping: words shorter than this are left alone; up to `kShortWordEdits` edits are
// forgiven below `kLongWordCharacters` characters, `kLongWordEdits` from there on.
constexpr std::size_t kMinSnapCharacters = 6;
constexpr std::size_t kLongWordCharacters = 9;
constexpr std::size_t kShortWordEdits = 1;
constexpr std::size_t kLongWordEdits = 2;

constexpr std::int64_t kSecondsPerMinute = 60;

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::size_t characterCount(std::string_view text) {
  return isAscii(text) ? text.size() : text::graphemeCount(text);
}

bool isTokenPunctuation(char32_t c) { return c == U':' || c == U'-'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A combining mark stays with the character before it, so "café" written with a separate
// accent is still one token.
std::vector<std::u32string> pieces(std::u32string_view text) {
  std::vector<std::u32string> out;
  std::u32string piece;
  for (const char32_t c : text) {
    const bool kept = text::isLetter(c) || text::isNumber(c) || isTokenPunctuation(c) ||
                      (text::isMark(c) && !piece.empty());
    if (kept) {
      piece += c;
    } else if (!piece.empty()) {
      out.push_back(std::move(piece));
      piece.clear();
    }
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

std::u32string_view trimmedPunctuation(std::u32string_view piece) {
  while (!piece.empty() && isTokenPunctuation(piece.front())) piece.remove_prefix(1);
  while (!piece.empty() && isTokenPunctuation(piece.back())) piece.remove_suffix(1);
  return piece;
}

// The same rules for the common case of plain ASCII text, without decoding.
std::vector<std::string> asciiTokens(std::string_view text) {
  const auto kept = [](char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == ':' || c == '-';
  };
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !kept(text[i])) ++i;
    std::size_t end = i;
    while (end < text.size() && kept(text[end])) ++end;
    std::string_view piece = text.substr(i, end - i);
    while (!piece.empty() && (piece.front() == ':' || piece.front() == '-')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ':' || piece.back() == '-')) piece.remove_suffix(1);
    if (!piece.empty()) {
      std::string& token = out.emplace_back(piece);
      for (char& c : token) c = asciiLower(c);
    }
    i = end;
  }
  return out;
}

// Letters only; a combining mark counts with the letter it follows.
bool isAllLetters(std::string_view word) {
  if (isAscii(word)) {
    return !word.empty() && std::all_of(word.begin(), word.end(), isAsciiLetter);
  }
  const std::u32string codePoints = text::codePoints(word);
  return !codePoints.empty() && text::isLetter(codePoints.front()) &&
         std::all_of(codePoints.begin(), codePoints.end(),
                     [](char32_t c) { return text::isLetter(c) || text::isMark(c); });
}

std::size_t lengthGap(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

using ByteCounts = std::array<std::uint8_t, 256>;
constexpr std::size_t kMaxCountedBytes = 255;  // so that no count can overflow

ByteCounts byteCounts(std::string_view text) {
  ByteCounts counts{};
  for (const unsigned char c : text) ++counts[c];
  return counts;
}

// One edit changes the bytes a text holds by at most two (one byte out, one in), so half the
// difference of the two byte multisets is a lower bound of the edit distance, found without
// the edit table.
std::size_t editDistanceLowerBound(ByteCounts textCounts, std::size_t textSize,
                                   std::string_view target) {
  std::size_t common = 0;
  for (const unsigned char c : target) {
    if (textCounts[c] > 0) {
      --textCounts[c];
      ++common;
    }
  }
  return (textSize + target.size() - 2 * common + 1) / 2;
}

// ---- Combining the findings --------------------------------------------------------------

DateInterval windowAround(Date instant, std::int64_t windowMinutes) {
  const auto seconds =
      instants::product(std::max<std::int64_t>(windowMinutes, 0), kSecondsPerMinute);
  if (!seconds) return {Date::min(), Date::max()};
  return {instants::saturatingShift(instant, -*seconds),
          instants::saturatingShift(instant, *seconds)};
}

// A clock time falls on the anchor's day, or else today; a time still ahead of now without an
// anchor means yesterday's. The window around it may reach past now.
DateInterval clockInterval(const Calendar& calendar, const TemporalRecognisers::ClockTime& clock,
                           const std::optional<DateInterval>& anchor, std::int64_t windowMinutes,
                           Date now, Date today) {
  const Date base = anchor ? anchor->start : today;
  Date instant = calendar.settingTime(base, clock.hour, clock.minute).value_or(now);
  if (!anchor && instant > now) {
    if (const auto yesterday = calendar.adding(Unit::day, -1, today)) {
      instant = calendar.settingTime(*yesterday, clock.hour, clock.minute).value_or(instant);
    }
  }
  return windowAround(instant, windowMinutes);
}

// A daypart falls on the anchor's day, or on the day its offset names, or else on today when
// it has already begun and yesterday when it has not.
DateInterval daypartInterval(const Calendar& calendar,
                             const TemporalRecognisers::DaypartFinding& finding,
                             const std::optional<DateInterval>& anchor, Date now, Date today) {
  const TemporalLexicon::Daypart& part = *finding.part;
  Date base = today;
  if (anchor) {
    base = anchor->start;
  } else if (finding.dayOffset) {
    base = calendar.adding(Unit::day, *finding.dayOffset, today).value_or(now);
  } else if (const auto start = calendar.adding(Unit::hour, part.startHour, today);
             start && *start > now) {
    base = calendar.adding(Unit::day, -1, today).value_or(today);
  }
  const Date start = calendar.adding(Unit::hour, part.startHour, base).value_or(now);
  const Date end = calendar.adding(Unit::hour, part.endHour, base).value_or(now);
  return {start, std::max(start, end)};
}

bool isSameDay(const Calendar& calendar, Date a, Date b) {
  const auto first = calendar.dayFields(a);
  const auto second = calendar.dayFields(b);
  return first.year == second.year && first.month == second.month && first.day == second.day;
}

// "today … recently", "earlier today": the day so far. Any other day with a recency word is
// the whole day.
DateInterval anchoredInterval(const Calendar& calendar, const DateInterval& anchor, bool hasRecency,
                              Date now) {
  if (!hasRecency || !isSameDay(calendar, anchor.start, now)) return anchor;
  return {anchor.start, std::max(anchor.start, now)};
}

DateInterval recencyInterval(std::int64_t minutes, Date now) {
  const auto seconds = instants::product(minutes, kSecondsPerMinute);
  return {seconds ? instants::saturatingShift(now, -*seconds) : Date::min(), now};
}

}  // namespace

struct TemporalResolver::Prepared {
  struct TypoTarget {
    std::string word;
    std::size_t characters;
  };

  TemporalRecognisers recognisers;
  std::unordered_set<std::string> vocabulary;  // words never corrected
  std::vector<TypoTarget> typoTargets;
  std::unordered_set<std::string> typoTargetWords;
};

TemporalResolver::TemporalResolver(TemporalLexicon lexicon,
                                   std::shared_ptr<const Calendar> calendar) {
  std::unordered_set<std::string> vocabulary;
  for (const auto& [key, offset] : lexicon.relativeDays) vocabulary.insert(key);
  for (const auto& part : lexicon.dayparts)
    vocabulary.insert(part.aliases.begin(), part.aliases.end());
  for (const auto* map :
       {&lexicon.weekdays, &lexicon.months, &lexicon.units, &lexicon.numberWords}) {
    for (const auto& [key, value] : *map) vocabulary.insert(key);
  }
  std::vector<Prepared::TypoTarget> targets;
  std::unordered_set<std::string> targetWords;
  for (const std::string& word : lexicon.typoTargets()) {
    targets.push_back({word, characterCount(word)});
    targetWords.insert(word);
  }
  prepared_ = std::make_shared<const Prepared>(Prepared{
      .recognisers = TemporalRecognisers(std::move(lexicon), std::move(calendar)),
      .vocabulary = std::move(vocabulary),
      .typoTargets = std::move(targets),
      .typoTargetWords = std::move(targetWords),
  });
}

const TemporalLexicon& TemporalResolver::lexicon() const {
  return prepared_->recognisers.lexicon();
}

const Calendar& TemporalResolver::calendar() const { return *prepared_->recognisers.calendar(); }

std::vector<std::string> TemporalResolver::tokens(std::string_view text) {
  if (isAscii(text)) return asciiTokens(text);
  const std::string lower = text::lowercased(text);
  std::vector<std::string> out;
  for (const std::u32string& piece : pieces(text::codePoints(lower))) {
    const std::u32string_view trimmed = trimmedPunctuation(piece);
    if (!trimmed.empty()) out.push_back(text::utf8(trimmed));
  }
  return out;
}

std::vector<std::string> TemporalResolver::normalizeTypos(
    const std::vector<std::string>& tokens) const {
  std::vector<std::string> words = tokens;
  if (prepared_->typoTargets.empty()) return words;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (prepared_->vocabulary.contains(tokens[i])) continue;
    // A whole time word next ("on wednesday") is no second half of a word split in two.
    if (i + 1 < tokens.size() && !prepared_->typoTargetWords.contains(tokens[i + 1])) {
      const std::string joined = tokens[i] + tokens[i + 1];
      // "to nigth" is "tonight" mistyped; "to light" is two right words, not a typo.
      auto target = CommonWords::isCommon(tokens[i + 1]) ? std::nullopt : snapped(joined);
      if (!target && prepared_->typoTargetWords.contains(joined)) target = joined;
      if (target) {
        words[i] = std::move(*target);
        words[i + 1].clear();
        ++i;
        continue;
      }
    }
    if (auto target = snapped(tokens[i])) words[i] = std::move(*target);
  }
  return words;
}

// The closest typo target within the edits allowed for the text's length; the first in
// alphabetical order among equally close ones.
std::optional<std::string> TemporalResolver::snapped(const std::string& text) const {
  const std::size_t characters = characterCount(text);
  if (characters < kMinSnapCharacters || !isAllLetters(text)) return std::nullopt;
  const std::size_t allowed = characters < kLongWordCharacters ? kShortWordEdits : kLongWordEdits;
  const bool bounded = text.size() <= kMaxCountedBytes;
  const ByteCounts counts = bounded ? byteCounts(text) : ByteCounts{};
  const Prepared::TypoTarget* best = nullptr;
  std::size_t bestDistance = allowed + 1;
  for (const auto& target : prepared_->typoTargets) {
    if (lengthGap(target.characters, characters) > allowed ||
        (bounded && editDistanceLowerBound(counts, text.size(), target.word) > allowed)) {
      continue;
    }
    const std::size_t distance = FuzzyMatcher::editDistance(target.word, text);
    if (distance < bestDistance) {
      best = &target;
      bestDistance = distance;
    }
  }
  if (!best) return std::nullopt;
  return best->word;
}

std::optional<TemporalMatch> TemporalResolver::resolve(std::string_view query, Date now) const {
  std::vector<std::string> tokenList = tokens(query);
  if (tokenList.empty()) return std::nullopt;
  std::vector<std::string> words = normalizeTypos(tokenList);
  TemporalParse parse(words, tokenList);
  auto match = resolved(parse, now);
  if (match && parse.heldYearlessDate()) {
    TemporalParse ahead(std::move(words), std::move(tokenList));
    ahead.readComingDates();
    const auto coming = resolved(ahead, now);
    if (coming && coming->interval != match->interval) match->comingInterval = coming->interval;
  }
  return match;
}

std::optional<TemporalMatch> TemporalResolver::resolved(TemporalParse& parse, Date now) const {
  const TemporalRecognisers& recognisers = prepared_->recognisers;
  if (auto duration = recognisers.durationOrOffset(parse, now)) return duration;

  const Calendar& calendar = this->calendar();
  const auto anchor = recognisers.dayAnchor(parse, now);
  const auto clock = recognisers.clockTime(parse);
  const auto daypart = recognisers.daypartMatch(parse);
  const auto recency = recognisers.recencyMatch(parse);

  if (clock) {
    TemporalMatch match =
        parse.match(clockInterval(calendar, *clock, anchor, lexicon().clockWindowMinutes, now,
                                  recognisers.startOfToday(now)));
    match.clockHour = clock->hour;
    match.clockMinute = clock->minute;
    return match;
  }
  if (daypart) {
    return parse.match(
        daypartInterval(calendar, *daypart, anchor, now, recognisers.startOfToday(now)));
  }
  if (anchor) return parse.match(anchoredInterval(calendar, *anchor, recency.has_value(), now));
  if (const auto period = recognisers.calendarPeriod(parse, now)) {
    return parse.match(*period);
  }
  if (recency) return parse.match(recencyInterval(*recency, now));
  return std::nullopt;
}

}  // namespace mivora
