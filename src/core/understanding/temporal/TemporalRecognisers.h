#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/runtime/Date.h"
#include "core/understanding/temporal/TemporalLexicon.h"
#include "core/understanding/temporal/TemporalMatch.h"
#include "core/understanding/temporal/TemporalParse.h"
#include "platform/Calendar.h"

namespace mivora {

// The six recognisers of time expressions. Each reads the parse's words, takes the positions
// it uses (adds them to the consumed set) and answers its finding, or nothing. The resolver
// runs them in a fixed order and combines their findings.
//
// Built once per resolver from its lexicon: the word lists become sets and the phrases are
// split ahead of time. Immutable, so any thread may use it.
class TemporalRecognisers {
 public:
  struct ClockTime {
    int hour;    // 0…23
    int minute;  // as written, 0…99
  };

  struct DaypartFinding {
    const TemporalLexicon::Daypart* part;  // one of the lexicon's dayparts
    std::optional<std::int64_t> dayOffset;
  };

  TemporalRecognisers(TemporalLexicon lexicon, std::shared_ptr<const Calendar> calendar);

  const TemporalLexicon& lexicon() const { return lexicon_; }
  const std::shared_ptr<const Calendar>& calendar() const { return calendar_; }

  // "3 hours ago", "last 3 days", "in the past hour": a whole match, found before anything else.
  std::optional<TemporalMatch> durationOrOffset(TemporalParse& parse, Date now) const;
  // "yesterday", "last monday", "march 3rd": one calendar day.
  std::optional<DateInterval> dayAnchor(TemporalParse& parse, Date now) const;
  // "at 9", "7 pm", "10:30".
  std::optional<ClockTime> clockTime(TemporalParse& parse) const;
  // "evening", "last night", "this morning".
  std::optional<DaypartFinding> daypartMatch(TemporalParse& parse) const;
  // "recently", "just now": minutes back from now (never negative).
  std::optional<std::int64_t> recencyMatch(TemporalParse& parse) const;
  // "last month", "this year", "march 2024", "2023".
  std::optional<DateInterval> calendarPeriod(TemporalParse& parse, Date now) const;

  // The first instant of the day that holds `now` (`now` itself should the calendar fail).
  Date startOfToday(Date now) const;

  // A count: a decimal integer (optional sign, 64-bit range) or a number word's value.
  std::optional<std::int64_t> number(const std::string& word) const;

 private:
  using WordSet = std::unordered_set<std::string>;

  std::optional<TemporalMatch> offset(TemporalParse& parse, std::size_t unitPosition,
                                      std::int64_t count, std::int64_t unitSeconds, Date now) const;
  std::optional<TemporalMatch> leadForm(TemporalParse& parse, std::size_t unitPosition,
                                        std::optional<std::int64_t> count, std::int64_t unitSeconds,
                                        Date now) const;
  std::optional<DateInterval> relativeDay(TemporalParse& parse, const TemporalParse::PhraseHit& hit,
                                          Date now) const;
  std::optional<DateInterval> weekday(TemporalParse& parse, std::size_t position, Date now) const;
  std::optional<DateInterval> monthDate(TemporalParse& parse, Date now) const;
  std::optional<DateInterval> relativePeriod(TemporalParse& parse, Date now) const;
  std::optional<DateInterval> periodAfterWord(const std::string& modifier, Calendar::Unit unit,
                                              Date now) const;
  std::optional<DateInterval> yearPeriod(TemporalParse& parse) const;
  std::optional<DateInterval> day(Date first) const;
  std::optional<DateInterval> wholePeriod(Calendar::Unit unit, std::optional<Date> instant) const;
  static bool contains(const WordSet& set, const std::string& word) { return set.contains(word); }

  TemporalLexicon lexicon_;
  std::shared_ptr<const Calendar> calendar_;
  WordSet durationLeads_;
  WordSet agoWords_;
  WordSet thisWords_;
  WordSet previousWords_;
  WordSet nextWords_;
  std::vector<PhraseWords> relativeDayPhrases_;
  std::vector<std::vector<PhraseWords>> daypartPhrases_;  // by daypart, in lexicon order
  std::vector<std::vector<PhraseWords>> recencyPhrases_;  // by recency entry, in lexicon order
};

}  // namespace mivora
