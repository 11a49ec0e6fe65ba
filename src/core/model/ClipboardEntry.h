#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime/Date.h"

namespace mivora {

// One text the user copied, as kept in the clipboard history.
//
// Like every persisted record, two values are equal when they stand for the same stored row
// (the same `id`), whatever their other fields hold.
struct ClipboardEntry {
  // What a listing of the history reads of each copy, in characters (code points): the store
  // keeps this opening beside the whole text, so a listing costs the same whatever the copies
  // hold.
  static constexpr std::size_t kOpeningCharacters = 16 * 1024;

  std::string id;              // upper-case random UUID
  std::string content;         // trimmed at both ends; never empty
  Date timestamp;              // when the text was last copied
  std::int64_t charCount = 0;  // user-perceived characters of `content`
  std::optional<std::string> originApp;
  std::optional<std::string> sourceUrl;
  std::optional<std::string> windowTitle;
  // False when `content` holds only the opening of the copy, as a search reads it.
  bool contentIsWhole = true;

  // A new entry; `charCount` is counted from `content`, which is stored as given.
  static ClipboardEntry create(std::string id, std::string content, Date timestamp,
                               std::optional<std::string> originApp,
                               std::optional<std::string> sourceUrl,
                               std::optional<std::string> windowTitle);

  // The first `characters` code points of the UTF-8 text (all of it when it is shorter).
  static std::string_view openingOf(std::string_view content,
                                    std::size_t characters = kOpeningCharacters);
  // What tells two copies apart without comparing them: the SHA-256 digest of the text, in
  // hexadecimal.
  static std::string digestOf(std::string_view content);

  friend bool operator==(const ClipboardEntry& a, const ClipboardEntry& b) { return a.id == b.id; }
};

}  // namespace mivora
