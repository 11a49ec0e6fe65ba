#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace mivora::uitest {

// A real progressive greyscale JPEG of 16 × 16 pixels, written by Qt's JPEG writer, whose frame
// header is then made to declare `side` × `side` pixels: a few hundred bytes, for which a
// decoder keeps the coefficients of the whole declared picture.
inline QByteArray jpegDeclaring(int side) {
  QImage image(16, 16, QImage::Format_Grayscale8);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 16, x * 16, x * 16));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(true);
  EXPECT_TRUE(writer.write(image));
  // The start of a progressive frame: marker (2 bytes), length (2), precision (1), then height
  // and width, big-endian.
  const qsizetype frame = bytes.indexOf(QByteArrayLiteral("\xff\xc2"));
  EXPECT_GT(frame, 0);
  for (const qsizetype at : {frame + 5, frame + 7}) {
    bytes[at] = static_cast<char>(side >> 8);
    bytes[at + 1] = static_cast<char>(side & 0xFF);
  }
  return bytes;
}

}  // namespace mivora::uitest
