#include "platform/linux/heif/HeifImage.h"

#include <libheif/heif.h>

#include <array>

namespace mivora {
namespace {

constexpr std::size_t kBrandOffset = 8;
constexpr std::size_t kBrandLength = 4;
constexpr std::array<std::string_view, 8> kHeifBrands = {"heic", "heix", "hevc", "hevx",
                                                         "heim", "heis", "mif1", "msf1"};
constexpr std::array<std::string_view, 2> kAvifBrands = {"avif", "avis"};

struct HandleReleaser {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};

// Whether the bytes begin with an "ftyp" box whose major brand is one of `brands`.
template <std::size_t kCount>
bool hasBrand(std::string_view bytes, const std::array<std::string_view, kCount>& brands) {
  if (bytes.size() < kBrandOffset + kBrandLength || bytes.substr(4, 4) != "ftyp") return false;
  const std::string_view brand = bytes.substr(kBrandOffset, kBrandLength);
  for (std::string_view known : brands) {
    if (brand == known) return true;
  }
  return false;
}

}  // namespace

bool HeifImage::isHeif(std::string_view bytes) { return hasBrand(bytes, kHeifBrands); }

bool HeifImage::isAvif(std::string_view bytes) { return hasBrand(bytes, kAvifBrands); }

std::unique_ptr<HeifImage> HeifImage::decode(std::string_view bytes, std::size_t maxPixels) {
  std::unique_ptr<HeifImage> decoded(new HeifImage());
  decoded->context_ = heif_context_alloc();
  if (decoded->context_ == nullptr) return nullptr;
  if (heif_context_read_from_memory_without_copy(decoded->context_, bytes.data(), bytes.size(),
                                                 nullptr)
          .code != heif_error_Ok)
    return nullptr;
  heif_image_handle* rawHandle = nullptr;
  if (heif_context_get_primary_image_handle(decoded->context_, &rawHandle).code != heif_error_Ok)
    return nullptr;
  const std::unique_ptr<heif_image_handle, HandleReleaser> handle(rawHandle);
  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  if (width <= 0 || height <= 0 ||
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > maxPixels)
    return nullptr;
  heif_image* image = nullptr;
  if (heif_decode_image(handle.get(), &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                        nullptr)
          .code != heif_error_Ok)
    return nullptr;
  decoded->image_ = image;
  decoded->pixels_ =
      heif_image_get_plane_readonly(image, heif_channel_interleaved, &decoded->bytesPerLine_);
  decoded->width_ = heif_image_get_width(image, heif_channel_interleaved);
  decoded->height_ = heif_image_get_height(image, heif_channel_interleaved);
  if (decoded->pixels_ == nullptr || decoded->width_ <= 0 || decoded->height_ <= 0) return nullptr;
  return decoded;
}

HeifImage::~HeifImage() {
  if (image_ != nullptr) heif_image_release(image_);
  if (context_ != nullptr) heif_context_free(context_);
}

}  // namespace mivora
