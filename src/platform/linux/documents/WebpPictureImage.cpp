#include "platform/linux/documents/WebpPictureImage.h"

#include <webp/decode.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/SafeFileReader.h"

namespace mivora {
namespace {

// libwebp's BGRA bytes are QImage's 32-bit pixels in memory.
static_assert(std::endian::native == std::endian::little);

// libwebp's decoded output, freed when this goes (it holds none when it writes to our image).
class DecoderConfig {
 public:
  DecoderConfig() { ready_ = WebPInitDecoderConfig(&config_) != 0; }
  ~DecoderConfig() { WebPFreeDecBuffer(&config_.output); }
  DecoderConfig(const DecoderConfig&) = delete;
  DecoderConfig& operator=(const DecoderConfig&) = delete;

  bool ready() const { return ready_; }
  WebPDecoderConfig& get() { return config_; }

 private:
  WebPDecoderConfig config_{};
  bool ready_ = false;
};

}  // namespace

ScaledPicture decodeWebpScaled(const std::filesystem::path& file, int pixelSide) {
  const std::optional<std::string> bytes = readWholeRegularFile(file, kMaxWebpFileBytes);
  if (!bytes) return ScaledPicture::failed();
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  DecoderConfig decoder;
  if (!decoder.ready()) return ScaledPicture::failed();
  WebPDecoderConfig& config = decoder.get();
  if (WebPGetFeatures(data, bytes->size(), &config.input) != VP8_STATUS_OK) {
    return ScaledPicture::failed();
  }
  if (config.input.has_animation) return ScaledPicture::declined();
  const QSize declared(config.input.width, config.input.height);
  if (declared.width() <= pixelSide && declared.height() <= pixelSide) {
    return ScaledPicture::declined();
  }
  const bool alpha = config.input.has_alpha != 0;
  QImage image(fittedSize(declared, pixelSide),
               alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (image.isNull()) return ScaledPicture::failed();
  config.options.use_scaling = 1;
  config.options.scaled_width = image.width();
  config.options.scaled_height = image.height();
  config.output.colorspace = alpha ? MODE_bgrA : MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.bits();
  config.output.u.RGBA.stride = static_cast<int>(image.bytesPerLine());
  config.output.u.RGBA.size = static_cast<std::size_t>(image.sizeInBytes());
  if (WebPDecode(data, bytes->size(), &config) != VP8_STATUS_OK) return ScaledPicture::failed();
  return {ScaledPicture::Outcome::decoded, std::move(image)};
}

}  // namespace mivora
