#include "core/files/ThumbnailCache.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "core/files/PngMetadata.h"
#include "platform/Checksum.h"
#include "platform/Paths.h"
#include "platform/SafeFileReader.h"

namespace mivora::ThumbnailCache {
namespace {

constexpr std::string_view kLargeFolder = "large";
constexpr std::string_view kExtraLargeFolder = "x-large";
constexpr std::string_view kModificationTimeKey = "Thumb::MTime";
// Cached thumbnails are a few hundred kilobytes at most; anything larger is not one.
constexpr std::size_t kMaxThumbnailBytes = 8 * 1024 * 1024;

std::optional<long long> wholeSeconds(std::string_view text) {
  long long seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return seconds;
}

std::optional<EncodedThumbnail> stampedThumbnail(const std::filesystem::path& location,
                                               long long modifiedSeconds) {
  std::optional<std::string> bytes = readRegularFile(location, kMaxThumbnailBytes);
  if (!bytes) return std::nullopt;
  const std::optional<PngMetadata> metadata = PngMetadata::read(*bytes);
  if (!metadata) return std::nullopt;
  const auto stamp = metadata->texts.find(kModificationTimeKey);
  if (stamp == metadata->texts.end() || wholeSeconds(stamp->second) != modifiedSeconds) {
    return std::nullopt;
  }
  return EncodedThumbnail{std::move(*bytes), metadata->width, metadata->height};
}

}  // namespace

std::filesystem::path folder() { return paths::xdgCacheHome() / "thumbnails"; }

std::string fileName(const Url& fileUrl) {
  return md5Hex(fileUrl.string()) + ".png";
}

std::optional<EncodedThumbnail> cached(const std::string& path, Date modified, int pixelSide,
                                     const std::filesystem::path& cacheFolder) {
  const auto modifiedSeconds = static_cast<long long>(std::floor(secondsSince1970(modified)));
  const std::string name = fileName(Url::fromFilePath(path));
  const bool extraLargeFirst = pixelSide > kLargeSide;
  const std::array<std::string_view, 2> folders = {
      extraLargeFirst ? kExtraLargeFolder : kLargeFolder,
      extraLargeFirst ? kLargeFolder : kExtraLargeFolder};
  for (const std::string_view sizeFolder : folders) {
    if (auto thumbnail = stampedThumbnail(cacheFolder / sizeFolder / name, modifiedSeconds)) {
      return thumbnail;
    }
  }
  return std::nullopt;
}

}  // namespace mivora::ThumbnailCache
