#include "core/ranking/FolderWords.h"

#include <unicode/regex.h>

#include <array>
#include <memory>
#include <vector>

#include "core/runtime/IcuText.h"

namespace mivora {
namespace {

constexpr std::array<const char*, 5> kFolderWordPatterns = {
    "\\bfolder\\b", "\\bfolders\\b", "\\bdirectory\\b", "\\bdirectories\\b", "\\bdir\\b"};

// Compiled once; a compiled pattern is immutable and serves matchers on any thread.
const std::vector<std::unique_ptr<icu::RegexPattern>>& folderWordPatterns() {
  static const auto patterns = [] {
    std::vector<std::unique_ptr<icu::RegexPattern>> compiled;
    for (const char* source : kFolderWordPatterns) {
      UErrorCode status = U_ZERO_ERROR;
      UParseError parseError;
      std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
          icu::UnicodeString(source, -1, US_INV), UREGEX_CASE_INSENSITIVE, parseError, status));
      if (U_SUCCESS(status)) compiled.push_back(std::move(pattern));
    }
    return compiled;
  }();
  return patterns;
}

icu::UnicodeString removingMatches(const icu::RegexPattern& pattern,
                                   const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
  if (U_FAILURE(status)) return text;
  icu::UnicodeString replaced = matcher->replaceAll(icu::UnicodeString(), status);
  return U_SUCCESS(status) ? replaced : text;
}

}  // namespace

std::string removingFolderWords(std::string_view text) {
  icu::UnicodeString result = text::toUnicode(text);
  for (const auto& pattern : folderWordPatterns()) {
    const icu::UnicodeString input = result;
    result = removingMatches(*pattern, input);
  }
  return text::toUtf8(result);
}

}  // namespace mivora
