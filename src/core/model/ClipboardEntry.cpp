#include "core/model/ClipboardEntry.h"

#include "core/runtime/Text.h"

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

}  // namespace mivora
