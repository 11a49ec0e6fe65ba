#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/Date.h"
#include "core/understanding/temporal/TemporalLexicon.h"
#include "core/understanding/temporal/TemporalMatch.h"
#include "platform/Calendar.h"

namespace mivora {

class TemporalParse;
class TemporalRecognisers;

// Finds the time expression in a free-text query ("3 hours ago", "yesterday at 3pm",
// "last month", "tuesday afternoon") and turns it into one concrete interval in its calendar.
//
// An immutable value: the lexicon and the calendar are fixed at creation, the words of the
// lexicon are prepared once then, and `resolve` keeps its working state to itself, so copies
// are cheap and any thread may resolve at any time. The result depends only on the query,
// `now`, the lexicon and the calendar; the resolver never reads a clock.
class TemporalResolver {
 public:
  TemporalResolver(TemporalLexicon lexicon, std::shared_ptr<const Calendar> calendar);

  const TemporalLexicon& lexicon() const;
  const Calendar& calendar() const;

  // The time expression of the query, or nothing when it holds none. A month date without a
  // year is read as the latest such day, and as the coming one in `comingInterval`.
  std::optional<TemporalMatch> resolve(std::string_view query, Date now) const;

  // The query lower-cased and split at every character that is not a letter, a number, ":"
  // or "-"; each piece trimmed of leading and trailing ":" and "-". "10:30pm," gives
  // "10:30pm", "e-mail" stays whole, "don't" gives "don" and "t".
  static std::vector<std::string> tokens(std::string_view text);

  // The tokens with misspelt time words snapped to the lexicon's typo targets ("yesterdy" →
  // "yesterday"). A word split in two ("yester day") is joined: the target takes the first
  // position and the second becomes an empty placeholder. As many entries as tokens.
  std::vector<std::string> normalizeTypos(const std::vector<std::string>& tokens) const;

 private:
  struct Prepared;

  std::optional<std::string> snapped(const std::string& text) const;
  // The recognisers run over the parse and their findings combined.
  std::optional<TemporalMatch> resolved(TemporalParse& parse, Date now) const;

  std::shared_ptr<const Prepared> prepared_;
};

}  // namespace mivora
