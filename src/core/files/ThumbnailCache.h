#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/files/ThumbnailImage.h"
#include "core/model/Url.h"
#include "core/runtime/Date.h"

// The desktop's shared thumbnail cache, where file managers and viewers leave the thumbnails
// they drew: one PNG per file, named after its URI and stamped with the file's modification
// time. Read only; any thread.
namespace mivora::ThumbnailCache {

// The thumbnail side of the "large" size folder, in pixels; "x-large" holds 512.
inline constexpr int kLargeSide = 256;

// $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails when the variable is unset, empty or
// relative.
std::filesystem::path folder();

// The cache's name for a file's thumbnail: the MD5 digest of the file URI in lower-case hex,
// followed by ".png".
std::string fileName(const Url& fileUrl);

// The thumbnail the cache holds for the file at `path`, taken from the size folder that fits
// `pixelSide` best and then from the other; only a thumbnail whose "Thumb::MTime" is the
// file's modification time `modified` in whole seconds counts, as any other shows an older
// version of the file.
std::optional<EncodedThumbnail> cached(const std::string& path, Date modified, int pixelSide,
                                     const std::filesystem::path& cacheFolder = folder());

}  // namespace mivora::ThumbnailCache
