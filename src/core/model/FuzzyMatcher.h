#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace mivora {

// The one name-matching routine of the system: how well a typed query fits a name (an
// application, a file name, a toggle title, a vocabulary word), whether the query spells the
// name's initials, and how many byte edits separate two texts. Stateless and pure, so any
// instance serves and every operation may run on any thread at once. Callers apply their own
// thresholds.
//
// A caller scores many targets against one query: each thread keeps the last query it
// prepared (up to 64 KiB), so scoring N names against a query of L characters costs L once
// plus the names, not N × L. A caller that scores each of many names against each of many
// words prepares every name and every word once (`Prepared`), so that a pair costs only its
// comparison.
//
// Lengths count user-perceived characters and canonically equivalent forms compare equal,
// except in `editDistance`, which works on UTF-8 bytes.
class FuzzyMatcher {
 public:
  // A text made ready for matching: cut into characters, lower-cased and trimmed, with its
  // letters and numbers and its words. Never changes once made, so any thread may read it at
  // once; copies share it.
  class Prepared {
   public:
    explicit Prepared(std::string_view text);

    class Forms;  // what the rules read of a text, made where the rules are

   private:
    friend class FuzzyMatcher;
    std::shared_ptr<const Forms> forms_;
  };

  // Similarity of the query to the target in 0...1: 1 for the same name (ignoring case and
  // surrounding white space), high for prefixes and substrings, lower for reordered words,
  // typos and scattered letters, 0 when the query's letters do not occur in order. A query of
  // one letter or number with signs ("c++", "c#") matches only where it occurs as typed.
  // An empty or blank query matches everything with 1.
  double score(std::string_view target, std::string_view query) const;
  // The same score, of a query or of both texts prepared beforehand.
  double score(std::string_view target, const Prepared& query) const;
  double score(const Prepared& target, const Prepared& query) const;

  // True when the query, ignoring case and white space, is the first character of every
  // word of the target in order: "vsc" for "Visual Studio Code", "ap2" for
  // "Adobe Photoshop 2024". A query of several words, of one character, with punctuation,
  // or a target of one word never match.
  static bool matchesInitials(std::string_view target, std::string_view query);

  // Optimal-string-alignment distance over the UTF-8 bytes of the texts as given (no
  // trimming, no lower-casing): insertions, deletions, substitutions and swaps of adjacent
  // bytes each cost 1. When the byte lengths differ by 3 or more the result is that
  // difference, a lower bound returned without filling the table; every caller's threshold
  // is below 3. With `atMost`, a distance above it is answered as `atMost + 1`, and only the
  // table's cells within `atMost` of its diagonal are worked out, so the cost follows the
  // texts' length times `atMost` rather than the product of their lengths.
  static std::size_t editDistance(std::string_view first, std::string_view second,
                                  std::optional<std::size_t> atMost = std::nullopt);
};

}  // namespace mivora
