#include "platform/linux/documents/WebpPictureImage.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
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

// The still picture (or one frame's) `bitstream` holds, decoded by libwebp straight into
// `image`, scaled to its size as its rows come. `alpha`: `image` is of premultiplied 32-bit
// pixels, else of opaque ones.
bool decodeInto(const WebPData& bitstream, QImage& image, bool alpha) {
  DecoderConfig decoder;
  if (!decoder.ready() || image.isNull()) return false;
  WebPDecoderConfig& config = decoder.get();
  if (WebPGetFeatures(bitstream.bytes, bitstream.size, &config.input) != VP8_STATUS_OK) {
    return false;
  }
  if (image.width() != config.input.width || image.height() != config.input.height) {
    config.options.use_scaling = 1;
    config.options.scaled_width = image.width();
    config.options.scaled_height = image.height();
  }
  config.output.colorspace = alpha ? MODE_bgrA : MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.bits();
  config.output.u.RGBA.stride = static_cast<int>(image.bytesPerLine());
  config.output.u.RGBA.size = static_cast<std::size_t>(image.sizeInBytes());
  return WebPDecode(bitstream.bytes, bitstream.size, &config) == VP8_STATUS_OK;
}

struct DemuxerDeleter {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};

// An animation's first frame as the canvas shows it before the second, reduced to `shown`:
// the frame (which may cover only part of the canvas) decoded straight to its share of that
// size, on a transparent canvas. Qt's reader would keep the whole canvas, and the whole frame,
// beside each other.
ScaledPicture firstFrameScaled(const WebPData& file, QSize shown) {
  const std::unique_ptr<WebPDemuxer, DemuxerDeleter> demuxer(WebPDemux(&file));
  if (!demuxer) return ScaledPicture::failed();
  const double canvasWidth = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
  const double canvasHeight = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
  WebPIterator frame{};
  if (canvasWidth <= 0 || canvasHeight <= 0 || !WebPDemuxGetFrame(demuxer.get(), 1, &frame)) {
    return ScaledPicture::failed();
  }
  const double xScale = shown.width() / canvasWidth;
  const double yScale = shown.height() / canvasHeight;
  // The frame's share of the canvas shown, each edge rounded outward to whole pixels.
  const int left = std::clamp(static_cast<int>(std::floor(frame.x_offset * xScale)), 0,
                              shown.width() - 1);
  const int top = std::clamp(static_cast<int>(std::floor(frame.y_offset * yScale)), 0,
                             shown.height() - 1);
  const int right = std::clamp(
      static_cast<int>(std::ceil((frame.x_offset + frame.width) * xScale)), left + 1,
      shown.width());
  const int bottom = std::clamp(
      static_cast<int>(std::ceil((frame.y_offset + frame.height) * yScale)), top + 1,
      shown.height());
  QImage part(right - left, bottom - top, QImage::Format_ARGB32_Premultiplied);
  const bool decoded = decodeInto(frame.fragment, part, /*alpha=*/true);
  WebPDemuxReleaseIterator(&frame);
  if (!decoded) return ScaledPicture::failed();
  if (part.size() == shown) return {ScaledPicture::Outcome::decoded, std::move(part)};
  QImage canvas(shown, QImage::Format_ARGB32_Premultiplied);
  if (canvas.isNull()) return ScaledPicture::failed();
  canvas.fill(Qt::transparent);
  const auto rowBytes = static_cast<std::size_t>(part.width()) * 4;
  for (int row = 0; row < part.height(); ++row) {
    std::memcpy(canvas.scanLine(top + row) + static_cast<std::ptrdiff_t>(left) * 4,
                part.constScanLine(row), rowBytes);
  }
  return {ScaledPicture::Outcome::decoded, std::move(canvas)};
}

}  // namespace

ScaledPicture decodeWebpScaled(const std::filesystem::path& file, int pixelSide) {
  const std::optional<std::string> bytes = readWholeRegularFile(file, kMaxWebpFileBytes);
  if (!bytes) return ScaledPicture::failed();
  const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()};
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(data.bytes, data.size, &features) != VP8_STATUS_OK) {
    return ScaledPicture::failed();
  }
  // An animation's features are its canvas's.
  const QSize declared(features.width, features.height);
  if (declared.width() <= pixelSide && declared.height() <= pixelSide) {
    return ScaledPicture::declined();
  }
  const QSize shown = fittedSize(declared, pixelSide);
  if (features.has_animation) return firstFrameScaled(data, shown);
  const bool alpha = features.has_alpha != 0;
  QImage image(shown, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (!decodeInto(data, image, alpha)) return ScaledPicture::failed();
  return {ScaledPicture::Outcome::decoded, std::move(image)};
}

}  // namespace mivora
