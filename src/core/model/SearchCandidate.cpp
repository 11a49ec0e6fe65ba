#include "core/model/SearchCandidate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "core/model/MetadataKey.h"
#include "core/runtime/Text.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

struct IconRow {
  std::initializer_list<std::string_view> extensions;
  std::string_view symbol;
};

// The icon's own extension lists; the first matching row wins.
const std::array<IconRow, 6> kIconsByExtension = {{
    {{"pdf"}, "doc.richtext"},
    {{"png", "jpg", "jpeg", "heic", "webp", "gif"}, "photo"},
    {{"swift", "js", "ts", "py", "rs", "cpp", "c", "go", "java", "html", "css", "json"},
     "chevron.left.forwardslash.chevron.right"},
    {{"zip", "tar", "gz", "dmg", "pkg"}, "archivebox"},
    {{"mp4", "mov", "mkv", "avi"}, "film"},
    {{"mp3", "wav", "m4a", "flac"}, "music.note"},
}};

std::optional<std::string_view> iconForExtension(const std::string& extension) {
  for (const auto& row : kIconsByExtension) {
    if (std::ranges::find(row.extensions, extension) != row.extensions.end()) return row.symbol;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> SearchCandidate::metadataValue(const std::string& key) const {
  const auto entry = fields_.metadata.find(key);
  if (entry == fields_.metadata.end()) return std::nullopt;
  return entry->second;
}

std::string SearchCandidate::displayIconName() const {
  if (type() != SearchCandidateType::file) return std::string(systemImage(type()));
  if (!path()) return "doc";
  if (const auto symbol = iconForExtension(text::lowercased(path()->pathExtension()))) {
    return std::string(*symbol);
  }
  // The row's own kind, when it tells it; else the file system, through the door to the
  // user's storage (storage that waits shows a document).
  if (const auto isFolder = metadataValue(std::string(MetadataKey::isDir))) {
    return *isFolder == "true" ? "folder" : "doc";
  }
  const auto status = UserStorage::shared()->status(path()->filePath());
  return status.value && status.value->kind == UserStorage::Kind::folder ? "folder" : "doc";
}

int SearchCandidate::scorePercentage() const {
  if (std::isnan(localScore())) return 0;
  const double clamped = std::clamp(localScore(), 0.0, 1.0);
  return static_cast<int>(std::round(clamped * 100.0));
}

}  // namespace mivora
