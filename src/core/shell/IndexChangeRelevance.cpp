#include "core/shell/IndexChangeRelevance.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/model/FuzzyMatcher.h"
#include "core/runtime/Text.h"

namespace mivora::IndexChangeRelevance {
namespace {

// The index query's own bar for a strong fuzzy match of a name.
constexpr double kStrongNameScore = 0.55;
// A word of the name sharing this many leading bytes with a keyword may be its other form
// ("invoices" and "invoice-march.pdf").
constexpr std::size_t kSharedStemBytes = 4;

bool isAtOrBelow(std::string_view path, std::string_view folder) {
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string_view lastComponent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view parentFolder(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string shownPath(const SearchCandidate& row) {
  if (row.path() && row.path()->isFileUrl()) return row.path()->filePath();
  return row.id().starts_with('/') ? row.id() : std::string();
}

bool sharesStem(std::string_view foldedName, std::string_view keyword) {
  if (keyword.size() < kSharedStemBytes) return false;
  const std::u32string points = text::codePoints(foldedName);
  std::u32string word;
  auto wordMatches = [&] {
    const std::string bytes = text::utf8(word);
    return bytes.size() >= kSharedStemBytes &&
           bytes.compare(0, kSharedStemBytes, keyword.substr(0, kSharedStemBytes)) == 0;
  };
  for (char32_t point : points) {
    if (text::isLetterOrDigit(point)) {
      word.push_back(point);
      continue;
    }
    if (wordMatches()) return true;
    word.clear();
  }
  return wordMatches();
}

bool nameCouldMatch(std::string_view name, const std::vector<std::string>& foldedKeywords) {
  if (name.empty()) return false;
  static const FuzzyMatcher matcher;
  const std::string folded = text::folded(name);
  return std::ranges::any_of(foldedKeywords, [&](const std::string& keyword) {
    return folded.find(keyword) != std::string::npos ||
           matcher.score(folded, keyword) > kStrongNameScore || sharesStem(folded, keyword);
  });
}

bool touchesShownRow(const std::vector<std::string>& changed,
                     const std::vector<SearchCandidate>& shown) {
  return std::ranges::any_of(shown, [&](const SearchCandidate& row) {
    const std::string path = shownPath(row);
    return !path.empty() && std::ranges::any_of(changed, [&](const std::string& changedPath) {
      return isAtOrBelow(path, changedPath);
    });
  });
}

}  // namespace

bool couldMatch(const IndexChangeFeed::Change& change, const SearchIntent& intent,
                const std::vector<SearchCandidate>& shown) {
  if (change.wholeIndex) return true;
  if (change.paths.empty()) return false;
  if (touchesShownRow(change.paths, shown)) return true;
  if (intent.resourceType && intent.resourceType->kind != ResourceType::Kind::file) return false;
  std::vector<std::string> keywords;
  for (const std::string& keyword : intent.keywords) {
    std::string folded = text::folded(text::trimmedWhitespace(keyword));
    if (!folded.empty()) keywords.push_back(std::move(folded));
  }
  if (keywords.empty()) return true;
  return std::ranges::any_of(change.paths, [&](const std::string& path) {
    return nameCouldMatch(lastComponent(path), keywords) ||
           nameCouldMatch(lastComponent(parentFolder(path)), keywords);
  });
}

}  // namespace mivora::IndexChangeRelevance
