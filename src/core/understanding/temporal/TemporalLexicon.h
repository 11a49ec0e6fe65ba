#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/MivoraResources.h"

namespace mivora {

// The words of time expressions, read from "lexicon/temporal.json" of the resource bundle: no
// word of it is built into the program. Entries match the resolver's tokens exactly, so they
// are lower-case letters and numbers with inner ":" or "-"; only `relativeDays` keys and the
// aliases of dayparts and recency entries may be phrases of space-separated words.
//
// The file is all or nothing: any missing required key, null, or value of the wrong shape
// rejects the whole file, and a rejected or missing file means `empty()` without a word said.
struct TemporalLexicon {
  // A named part of the day, such as the evening from 17 to 21 hours.
  struct Daypart {
    std::string name;  // carried along, never matched
    std::int64_t startHour = 0;
    std::int64_t endHour = 0;  // may pass 24 to reach into the following day
    std::vector<std::string> aliases;
    // The day offset from today when the query fixes no day; absent means today's or the
    // latest past occurrence.
    std::optional<std::int64_t> impliesDayOffset;
    friend bool operator==(const Daypart&, const Daypart&) = default;
  };

  // A vague recency phrase and how many minutes back from now it reaches.
  struct Recency {
    std::vector<std::string> aliases;
    std::int64_t minutes = 0;
    friend bool operator==(const Recency&, const Recency&) = default;
  };

  std::vector<Daypart> dayparts;                     // priority order: the first that matches wins
  std::map<std::string, std::int64_t> relativeDays;  // word or phrase → day offset from today
  bool lastModifiesDayparts = false;
  std::vector<Recency> recency;               // priority order
  std::map<std::string, std::int64_t> units;  // unit word → length in seconds
  std::vector<std::string> durationLeads;
  std::vector<std::string> agoWords;
  std::map<std::string, std::int64_t> numberWords;
  std::map<std::string, std::int64_t> weekdays;  // 1 = Sunday … 7 = Saturday
  std::map<std::string, std::int64_t> months;    // 1 = January … 12
  std::vector<std::string> thisWords;
  std::vector<std::string> previousWords;
  std::optional<std::vector<std::string>> nextWords;
  std::int64_t clockWindowMinutes = kEmptyClockWindowMinutes;

  static constexpr std::int64_t kEmptyClockWindowMinutes = 30;

  friend bool operator==(const TemporalLexicon&, const TemporalLexicon&) = default;

  // Every list and map empty, no next words, a clock window of 30 minutes.
  static TemporalLexicon empty();

  // The table in the JSON text, or nothing when the text is not a complete, well-formed table.
  static std::optional<TemporalLexicon> fromJson(std::string_view json);

  // The table of the bundle's "lexicon/temporal.json", or `empty()` when the file is missing,
  // unreadable or rejected.
  static TemporalLexicon load(const MivoraResources::Bundle& bundle);

  // The table of the program's bundle, loaded at the first use and kept for the life of the
  // process. Any thread.
  static const TemporalLexicon& shared();

  // The words the typo normaliser snaps misspellings to: the one-word daypart aliases and
  // relative-day keys and every weekday key, of 6 or more characters. Built on each call.
  std::set<std::string> typoTargets() const;
};

}  // namespace mivora
