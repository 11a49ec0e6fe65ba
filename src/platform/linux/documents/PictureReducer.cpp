#include "platform/linux/documents/PictureReducer.h"

#include <algorithm>

namespace mivora {
namespace {

constexpr std::uint64_t kOpaque = 255;

// The reduced row or column that source row or column `at` of `sourceSize` falls in.
int blockOf(int at, int sourceSize, int targetSize) {
  return static_cast<int>(static_cast<std::int64_t>(at) * targetSize / sourceSize);
}

std::uint32_t meanOf(std::uint64_t sum, std::uint64_t count) {
  return static_cast<std::uint32_t>((sum + count / 2) / count);
}

}  // namespace

PictureReducer::PictureReducer(QSize source, QSize target, int channels, Alpha alpha)
    : source_(source), target_(target), channels_(channels), alpha_(alpha) {
  if (source.isEmpty() || target.isEmpty() || target.width() > source.width() ||
      target.height() > source.height() || channels < 1 || channels > 4) {
    return;
  }
  columnBlock_.resize(static_cast<std::size_t>(source.width()));
  blockColumns_.assign(static_cast<std::size_t>(target.width()), 0);
  for (int column = 0; column < source.width(); ++column) {
    const int block = blockOf(column, source.width(), target.width());
    columnBlock_[static_cast<std::size_t>(column)] = block;
    ++blockColumns_[static_cast<std::size_t>(block)];
  }
  sums_.assign(static_cast<std::size_t>(target.width()) * 4, 0);
  image_ = QImage(target, alpha == Alpha::none ? QImage::Format_RGB32
                                               : QImage::Format_ARGB32_Premultiplied);
  if (!image_.isNull()) image_.fill(alpha == Alpha::none ? 0xFF000000u : 0u);
}

template <int kChannels>
void PictureReducer::accumulate(const std::uint8_t* samples) {
  const bool straight = alpha_ == Alpha::straight;
  for (int column = 0; column < source_.width(); ++column, samples += kChannels) {
    std::uint64_t* sum = sums_.data() + 4 * columnBlock_[static_cast<std::size_t>(column)];
    std::uint64_t alpha = kOpaque;
    if constexpr (kChannels == 2 || kChannels == 4) alpha = samples[kChannels - 1];
    // A straight colour counts as much as it covers; premultiplied ones already do.
    const std::uint64_t weight = straight ? alpha : kOpaque;
    if constexpr (kChannels <= 2) {
      const std::uint64_t grey = samples[0] * weight;
      sum[0] += grey;
      sum[1] += grey;
      sum[2] += grey;
    } else {
      sum[0] += samples[0] * weight;
      sum[1] += samples[1] * weight;
      sum[2] += samples[2] * weight;
    }
    sum[3] += alpha;
  }
}

void PictureReducer::addRow(const std::uint8_t* samples) {
  if (isNull() || sourceRow_ >= source_.height()) return;
  const int block = blockOf(sourceRow_, source_.height(), target_.height());
  if (block != targetRow_) emitRow();
  targetRow_ = block;
  switch (channels_) {
    case 1: accumulate<1>(samples); break;
    case 2: accumulate<2>(samples); break;
    case 3: accumulate<3>(samples); break;
    default: accumulate<4>(samples); break;
  }
  ++rowsSummed_;
  ++sourceRow_;
}

void PictureReducer::emitRow() {
  if (rowsSummed_ == 0) return;
  auto* out = reinterpret_cast<QRgb*>(image_.scanLine(targetRow_));
  for (int column = 0; column < target_.width(); ++column) {
    std::uint64_t* sum = sums_.data() + 4 * static_cast<std::ptrdiff_t>(column);
    const std::uint64_t pixels =
        std::uint64_t{blockColumns_[static_cast<std::size_t>(column)]} * rowsSummed_;
    // Every colour sum is weighted by 255 (opaque) or by its alpha: the mean premultiplied.
    const std::uint64_t weighted = pixels * kOpaque;
    const std::uint32_t alpha = alpha_ == Alpha::none ? 255 : meanOf(sum[3], pixels);
    out[column] = qRgba(static_cast<int>(meanOf(sum[0], weighted)),
                        static_cast<int>(meanOf(sum[1], weighted)),
                        static_cast<int>(meanOf(sum[2], weighted)), static_cast<int>(alpha));
    std::fill_n(sum, 4, 0);
  }
  rowsSummed_ = 0;
}

QImage PictureReducer::take() {
  if (!isNull()) emitRow();
  return std::move(image_);
}

}  // namespace mivora
