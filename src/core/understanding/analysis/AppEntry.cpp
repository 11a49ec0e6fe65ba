#include "core/understanding/analysis/AppEntry.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <ranges>
#include <span>
#include <utility>

#include "core/runtime/Text.h"
#include "core/understanding/analysis/CommonWords.h"

namespace mivora {
namespace {

// Shorter aliases would match too much of what people type.
constexpr std::size_t kMinimumAliasCharacters = 2;
// A shorter bundle-identifier component ("qt", "ui") says too little to name an application.
constexpr std::size_t kMinimumIdentifierCharacters = 3;

bool isInteger(std::string_view word) {
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) word.remove_prefix(1);
  return !word.empty() && std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; });
}

// The name's words: split at spaces, numbers left out.
std::vector<std::string_view> nameWords(std::string_view name) {
  std::vector<std::string_view> words;
  for (const auto piece : name | std::views::split(' ')) {
    const std::string_view word(piece.begin(), piece.end());
    if (!word.empty() && !isInteger(word)) words.push_back(word);
  }
  return words;
}

std::string joined(std::span<const std::string_view> words, std::string_view separator) {
  std::string result;
  for (const auto word : words) {
    if (!result.empty()) result += separator;
    result += word;
  }
  return result;
}

std::string initials(std::span<const std::string_view> words) {
  std::string result;
  for (const auto word : words) result += text::graphemePrefix(word, 1);
  return result;
}

void addCamelSplit(std::string_view text, std::vector<std::string>& aliases) {
  const auto split = AppEntry::splitCamel(text);
  if (split && split->find(' ') != std::string::npos) aliases.push_back(*split);
}

void addNameAliases(std::span<const std::string_view> words, std::vector<std::string>& aliases) {
  aliases.push_back(joined(words, " "));
  aliases.push_back(joined(words, ""));
  const std::size_t count = words.size();
  if (count == 1) {
    addCamelSplit(words.front(), aliases);
  } else if (count == 2) {
    aliases.emplace_back(words[1]);
  } else {
    const auto leading = initials(words.first(count - 1));
    aliases.push_back(joined(words.subspan(1), " "));
    aliases.push_back(leading + " " + std::string(words.back()));
    aliases.push_back(leading + std::string(words.back()));
  }
}

bool isLettersOnly(std::string_view word) {
  return std::ranges::all_of(text::codePoints(word), [](char32_t c) { return text::isLetter(c); });
}

void addIdentifierAliases(std::string_view bundleID, std::vector<std::string>& aliases) {
  const auto dot = bundleID.rfind('.');
  const std::string_view component =
      dot == std::string_view::npos ? bundleID : bundleID.substr(dot + 1);
  const std::string lower = text::lowercased(component);
  if (text::graphemeCount(lower) < kMinimumIdentifierCharacters || !isLettersOnly(lower) ||
      CommonWords::isCommon(lower)) {
    return;
  }
  aliases.push_back(lower);
  addCamelSplit(component, aliases);
}

}  // namespace

std::vector<std::string> AppEntry::derivedAliases(std::string_view name,
                                                  const std::optional<std::string>& bundleID) {
  const auto words = nameWords(name);
  if (words.empty()) return {};
  std::vector<std::string> aliases;
  addNameAliases(words, aliases);
  if (bundleID) addIdentifierAliases(*bundleID, aliases);
  std::vector<std::string> result;
  result.reserve(aliases.size());
  for (const auto& alias : aliases) {
    std::string lower = text::lowercased(alias);
    if (text::graphemeCount(lower) >= kMinimumAliasCharacters) result.push_back(std::move(lower));
  }
  return result;
}

std::optional<std::string> AppEntry::splitCamel(std::string_view text) {
  std::u32string split;
  bool previousIsLower = false;
  for (const char32_t c : text::codePoints(text)) {
    const bool isUpper = u_isUUppercase(static_cast<UChar32>(c));
    if (isUpper && previousIsLower) split += U' ';
    split += c;
    previousIsLower = u_isULowercase(static_cast<UChar32>(c));
  }
  std::string result = text::lowercased(text::utf8(split));
  if (result == text::lowercased(text)) return std::nullopt;
  return result;
}

AppEntry AppEntry::make(std::string name, std::optional<std::string> bundleID,
                        std::optional<std::string> path, bool isBrowser,
                        const std::vector<std::string>& extraAliases) {
  std::vector<std::string> candidates = derivedAliases(name, bundleID);
  for (const auto& alias : extraAliases) candidates.push_back(text::lowercased(alias));
  std::vector<std::string> aliases;
  aliases.reserve(candidates.size());
  for (auto& alias : candidates) {
    if (std::ranges::find(aliases, alias) == aliases.end()) aliases.push_back(std::move(alias));
  }
  std::ranges::stable_sort(aliases, std::ranges::greater{},
                           [](const std::string& alias) { return text::graphemeCount(alias); });
  return AppEntry{.name = std::move(name),
                  .bundleID = std::move(bundleID),
                  .path = std::move(path),
                  .isBrowser = isBrowser,
                  .aliases = std::move(aliases)};
}

}  // namespace mivora

std::size_t std::hash<mivora::AppEntry>::operator()(const mivora::AppEntry& entry) const noexcept {
  // The usual hash_combine mixing: the golden-ratio constant spreads the bits of each field.
  constexpr std::size_t kGoldenRatio = 0x9e3779b97f4a7c15ULL;
  const std::hash<std::string> hashText;
  std::size_t seed = 0;
  const auto combine = [&seed](std::size_t value) {
    seed ^= value + kGoldenRatio + (seed << 6) + (seed >> 2);
  };
  combine(hashText(entry.name));
  combine(entry.bundleID ? hashText(*entry.bundleID) : 0);
  combine(entry.path ? hashText(*entry.path) : 1);
  combine(entry.isBrowser ? 1 : 0);
  for (const auto& alias : entry.aliases) combine(hashText(alias));
  return seed;
}
