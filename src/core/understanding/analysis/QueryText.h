#pragma once

#include <concepts>
#include <initializer_list>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// Whole-word phrase tests shared by ranking, file search, the search sources and contextual
// search. A word is a run of characters that are letters or numbers; everything else
// separates words, and words compare lower-cased and canonically equivalent. Stateless; any
// thread.
struct QueryText {
  QueryText() = delete;

  // The lower-cased words of the text, in order. "Q3-Report_final.PDF" gives q3, report,
  // final, pdf.
  static std::vector<std::string> words(std::string_view text);

  // True when the words of the phrase occur in the text as a contiguous run, word for word.
  // A phrase without words is contained nowhere.
  static bool contains(std::string_view text, std::string_view phrase);

  // True when the text contains at least one of the phrases; false for none. The text is
  // split into words once.
  template <typename Phrases>
  requires std::convertible_to<std::ranges::range_reference_t<const Phrases&>, std::string_view>
  static bool containsAny(std::string_view text, const Phrases& phrases) {
    if (std::ranges::empty(phrases)) return false;
    const std::vector<std::string> textWords = words(text);
    for (const auto& phrase : phrases) {
      if (containsWords(textWords, words(phrase))) return true;
    }
    return false;
  }

  static bool containsAny(std::string_view text, std::initializer_list<std::string_view> phrases) {
    return containsAny<std::initializer_list<std::string_view>>(text, phrases);
  }

  // True when `phrase` is a non-empty contiguous run of `textWords`.
  static bool containsWords(std::span<const std::string> textWords,
                            std::span<const std::string> phrase);
};

}  // namespace mivora
