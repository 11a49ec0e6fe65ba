#include "core/understanding/analysis/CommonWords.h"
#include "platform/FileContents.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <ranges>

#include "core/runtime/Text.h"

namespace mivora {
namespace {

std::mutex sharedMutex;
std::shared_ptr<const CommonWords> sharedWords;  // guarded by sharedMutex

bool isLowerAscii(std::string_view word) {
  return std::ranges::all_of(word, [](char c) { return c >= 'a' && c <= 'z'; });
}

// The shipped list is lower-case ASCII already; only other lines pay for full case mapping,
// which would otherwise double the load that the first query waits for.
std::string normalized(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (isLowerAscii(line)) return std::string(line);
  return text::lowercased(text::trimmedWhitespace(line));
}

std::shared_ptr<const CommonWords> sharedList() {
  {
    std::lock_guard lock(sharedMutex);
    if (sharedWords) return sharedWords;
  }
  // Located before the lock: a missing bundle is fatal in its own right.
  const MivoraResources::Bundle bundle = MivoraResources::bundle();
  std::lock_guard lock(sharedMutex);
  if (!sharedWords) sharedWords = std::make_shared<const CommonWords>(CommonWords::load(bundle));
  return sharedWords;
}

}  // namespace

bool CommonWords::isCommon(std::string_view word) { return sharedList()->contains(word); }

CommonWords CommonWords::load(const MivoraResources::Bundle& bundle) {
  const auto location = bundle.url("common-words", "txt", "lexicon");
  if (!location) return CommonWords{};
  const auto contents = fileContents(*location);
  return contents ? fromText(*contents) : CommonWords{};
}

CommonWords CommonWords::fromText(std::string_view text) {
  CommonWords list;
  for (const auto line : text | std::views::split('\n')) {
    std::string word = normalized(std::string_view(line.begin(), line.end()));
    if (!word.empty()) list.words_.push_back(std::move(word));
  }
  std::ranges::sort(list.words_);
  const auto duplicates = std::ranges::unique(list.words_);
  list.words_.erase(duplicates.begin(), duplicates.end());
  return list;
}

bool CommonWords::contains(std::string_view word) const {
  if (isLowerAscii(word)) return std::ranges::binary_search(words_, word, std::less<>{});
  return std::ranges::binary_search(words_, text::lowercased(word));
}

void CommonWords::setShared(std::optional<CommonWords> words) {
  std::lock_guard lock(sharedMutex);
  sharedWords = words ? std::make_shared<const CommonWords>(*std::move(words)) : nullptr;
}

}  // namespace mivora
