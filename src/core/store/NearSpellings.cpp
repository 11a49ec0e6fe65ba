#include "core/store/NearSpellings.h"

#include <algorithm>
#include <unordered_set>

namespace mivora {
namespace {

constexpr std::string_view kFoldedLettersAndDigits = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr unsigned char kFirstContinuationByte = 0x80;
constexpr unsigned char kLastContinuationByte = 0xBF;

std::string alphabetFor(std::string_view word) {
  std::string bytes(kFoldedLettersAndDigits);
  bytes.append(word);
  const bool beyondAscii = std::ranges::any_of(
      word, [](char byte) { return static_cast<unsigned char>(byte) >= kFirstContinuationByte; });
  if (beyondAscii) {
    for (unsigned value = kFirstContinuationByte; value <= kLastContinuationByte; ++value) {
      bytes.push_back(static_cast<char>(value));
    }
  }
  std::ranges::sort(bytes);
  bytes.erase(std::unique(bytes.begin(), bytes.end()), bytes.end());
  return bytes;
}

}  // namespace

std::vector<std::string> nearSpellings(std::string_view word) {
  if (word.empty() || word.size() > kLongestNearSpelledWord) return {};
  const std::string alphabet = alphabetFor(word);
  std::vector<std::string> spellings;
  std::unordered_set<std::string> seen{std::string(word)};
  std::string spelling;
  const auto keep = [&] {
    if (spelling.empty() || spelling[0] != word[0]) return;
    if (seen.insert(spelling).second) spellings.push_back(spelling);
  };
  for (std::size_t at = 0; at < word.size(); ++at) {
    spelling.assign(word).erase(at, 1);
    keep();
    if (at + 1 < word.size()) {
      spelling.assign(word);
      std::swap(spelling[at], spelling[at + 1]);
      keep();
    }
    spelling.assign(word);
    for (const char byte : alphabet) {
      spelling[at] = byte;
      keep();
    }
  }
  for (std::size_t at = 1; at <= word.size(); ++at) {
    spelling.assign(word).insert(at, 1, ' ');
    for (const char byte : alphabet) {
      spelling[at] = byte;
      keep();
    }
  }
  return spellings;
}

}  // namespace mivora
