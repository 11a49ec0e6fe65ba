#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStringList>

#include <filesystem>

#include <gtest/gtest.h>

#include "ui/ToolRuns.h"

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

// A flat orange photo of `size` pixels ("9504x6336") that tools/make-odd-pictures writes in
// `folder` as `shape` ("photo": sequential, as cameras write; "progressive-photo"; written in a
// moment whatever its size) or, by ImageMagick, as another format ("deep-photo", a PNG of 16
// bits a channel; "webp-photo", "tiff-photo", "heic-photo"; "animated-webp" by img2webp;
// "avif-photo" by heif-enc), with its `extension`. Its path, or
// an empty one when it could not be written.
inline std::filesystem::path photo(const std::filesystem::path& folder, const char* shape,
                                   const char* size, const char* extension = "jpg") {
  QProcess tool;
  tool.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(MIVORA_SOURCE_DIR "/tools/make-odd-pictures"),
              QString::fromStdString(folder.string()), QString::fromLatin1(shape),
              QStringLiteral("--photo-size"), QString::fromLatin1(size)});
  const bool written = toolEnds(tool);
  EXPECT_TRUE(written) << tool.readAllStandardError().toStdString();
  return written ? folder / (std::string(shape) + "." + extension) : std::filesystem::path();
}

// The photos' colour.
inline constexpr QRgb kPhotoColour = 0xFFE6A959;

// Whether `colour` is the photos' within a few steps of each channel.
inline bool isPhotoColour(QRgb colour) {
  constexpr int kSteps = 6;
  return std::abs(qRed(colour) - qRed(kPhotoColour)) <= kSteps &&
         std::abs(qGreen(colour) - qGreen(kPhotoColour)) <= kSteps &&
         std::abs(qBlue(colour) - qBlue(kPhotoColour)) <= kSteps;
}

}  // namespace mivora::uitest
