#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shell/SearchedRequest.h"

// A request is searched by its first characters: a pasted log file, hash or token costs a
// search of that many, however long it is.

namespace mivora {
namespace {

using SearchedRequest::kLongestSearched;
using SearchedRequest::searchedPart;

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(SearchedRequest, keepsTheFirstCharactersOfALongRequest) {
  const std::string letters(kLongestSearched, 'a');
  const std::string cyrillic = repeated("\u0436", kLongestSearched);
  struct Case {
    const char* name;
    std::string request;
    std::string searched;
  };
  const std::vector<Case> cases = {
      {"a short request whole", "harbour lease", "harbour lease"},
      {"an empty request", "", ""},
      {"a request of the longest length whole", letters, letters},
      {"one more letter cut", letters + "b", letters},
      {"a pasted word cut", std::string(100'000, 'a'), letters},
      {"characters beyond ASCII counted as characters", cyrillic + "\u00e9", cyrillic},
      {"first words kept, the rest cut", "harbour lease " + std::string(100'000, 'x'),
       "harbour lease " + std::string(kLongestSearched - 14, 'x')},
      {"a short word at the cut left out", repeated("lorem ", 1000), repeated("lorem ", 333)},
      {"a cut at a space kept as it stands", std::string(kLongestSearched - 1, 'a') + "  b",
       std::string(kLongestSearched - 1, 'a') + " "},
  };
  for (const Case& c : cases) EXPECT_EQ(searchedPart(c.request), c.searched) << c.name;
}

}  // namespace
}  // namespace mivora
