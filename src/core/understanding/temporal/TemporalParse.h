#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/runtime/Date.h"
#include "core/understanding/temporal/TemporalMatch.h"

namespace mivora {

// A lexicon phrase split at its spaces ("day before yesterday" → three words). A phrase of
// spaces only has no words.
using PhraseWords = std::vector<std::string>;

// The phrases split into words and ordered for `TemporalParse::find`: most words first, equal
// counts in their given order.
std::vector<PhraseWords> preparedPhrases(const std::vector<std::string>& phrases);

// One query as the temporal recognisers read it: the typo-normalised words, the tokens as
// written at the same positions, and the positions the recognisers have taken so far. An
// empty word is a placeholder left where typo correction joined two tokens; every recogniser
// skips it.
class TemporalParse {
 public:
  struct PhraseHit {
    std::size_t index;          // the position of the phrase's first word
    const PhraseWords* phrase;  // one of the phrases searched
  };

  TemporalParse(std::vector<std::string> words, std::vector<std::string> tokens);

  std::size_t size() const { return words_.size(); }
  const std::string& word(std::size_t position) const { return words_[position]; }
  bool isConsumed(std::size_t position) const { return consumed_[position]; }
  void consume(std::size_t position);
  void consume(std::span<const std::size_t> positions);

  // The earliest position at which one of the phrases matches unconsumed words, and at that
  // position the first phrase in the given order (so the one with most words when the list
  // comes from `preparedPhrases`). Placeholders between a phrase's words are skipped.
  std::optional<PhraseHit> find(const std::vector<PhraseWords>& phrases) const;

  // The positions a phrase found at `index` covers: its words, the placeholders before each
  // of them, and the placeholders directly after the last one.
  std::vector<std::size_t> span(const PhraseWords& phrase, std::size_t index) const;

  // The result for an interval: the tokens at every consumed position, no clock.
  TemporalMatch match(DateInterval interval) const;

  // How a month date without a year is read: as the latest such day (one still ahead of now
  // is last year's), or as the coming one (one already past is next year's).
  bool readsComingDates() const { return readsComingDates_; }
  void readComingDates() { readsComingDates_ = true; }
  // A month date without a year was read.
  bool heldYearlessDate() const { return heldYearlessDate_; }
  void noteYearlessDate() { heldYearlessDate_ = true; }

 private:
  bool matchesAt(const PhraseWords& phrase, std::size_t index) const;

  std::vector<std::string> words_;
  std::vector<std::string> tokens_;
  std::vector<bool> consumed_;
  bool readsComingDates_ = false;
  bool heldYearlessDate_ = false;
};

}  // namespace mivora
