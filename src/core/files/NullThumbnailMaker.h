#pragma once

#include "core/files/ThumbnailMaker.h"

namespace mivora {

// Draws nothing: headless runs and tests, and the time before the application installs its
// maker.
class NullThumbnailMaker final : public ThumbnailMaker {
 public:
  std::optional<ThumbnailImage> thumbnail(const std::filesystem::path&, int) override {
    return std::nullopt;
  }
  std::optional<ThumbnailImage> decoded(const EncodedThumbnail&, int) override {
    return std::nullopt;
  }
};

}  // namespace mivora
