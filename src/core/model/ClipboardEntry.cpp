#include "core/model/ClipboardEntry.h"

#include "core/runtime/Text.h"
#include "platform/Checksum.h"

namespace mivora {

ClipboardEntry ClipboardEntry::create(std::string id, std::string content, Date timestamp,
                                      std::optional<std::string> originApp,
                                      std::optional<std::string> sourceUrl,
                                      std::optional<std::string> windowTitle) {
  const auto charCount = static_cast<std::int64_t>(text::graphemeCount(content));
  return ClipboardEntry{.id = std::move(id),
                        .content = std::move(content),
                        .timestamp = timestamp,
                        .charCount = charCount,
                        .originApp = std::move(originApp),
                        .sourceUrl = std::move(sourceUrl),
                        .windowTitle = std::move(windowTitle)};
}

std::string_view ClipboardEntry::openingOf(std::string_view content, std::size_t characters) {
  if (content.size() <= characters) return content;
  std::size_t seen = 0;
  for (std::size_t at = 0; at < content.size(); ++at) {
    // Every byte that is not a continuation byte starts a code point.
    if ((static_cast<unsigned char>(content[at]) & 0xC0) != 0x80 && seen++ == characters) {
      return content.substr(0, at);
    }
  }
  return content;
}

std::string ClipboardEntry::digestOf(std::string_view content) { return sha256Hex(content); }

}  // namespace mivora
