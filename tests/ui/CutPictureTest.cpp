#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <string>

#include "ui/ToolRuns.h"
#include "ui/launcher/BoundedPictureReader.h"

// A cut picture shows the part of it that was there, on a cleared canvas, or its icon: never
// what the document reader, which stays started from one picture to the next, decoded before
// of another picture.
namespace mivora {
namespace {

namespace fs = std::filesystem;

// Writes an 800 x 400 BMP of `colour` by ImageMagick, with its `options`.
bool writeBmp(const fs::path& file, const char* colour, const QStringList& options) {
  QProcess convert;
  convert.start(QStringLiteral("convert"),
                QStringList{QStringLiteral("-size"), QStringLiteral("800x400"),
                            QStringLiteral("xc:") + QLatin1String(colour)} +
                    options + QStringList{QStringLiteral("bmp3:") + QString::fromStdString(file.string())});
  return uitest::toolEnds(convert);
}

bool isMagenta(QRgb pixel) {
  return qAlpha(pixel) > 0 && qRed(pixel) > 0xA0 && qGreen(pixel) < 0x50 && qBlue(pixel) > 0x60;
}

struct Bmp {
  const char* name;
  QStringList options;  // how ImageMagick writes it

  friend void PrintTo(const Bmp& bmp, std::ostream* output) { *output << bmp.name; }
};

class CutPictureTest : public ::testing::TestWithParam<Bmp> {};

TEST_P(CutPictureTest, showsNoneOfThePictureDecodedBeforeIt) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const fs::path whole = folder.filePath(QStringLiteral("tideline-sketch.bmp")).toStdString();
  const fs::path cut = folder.filePath(QStringLiteral("harbour-plan.bmp")).toStdString();
  ASSERT_TRUE(writeBmp(whole, "#C0207F", GetParam().options));
  ASSERT_TRUE(writeBmp(cut, "#E6A959", GetParam().options));
  fs::resize_file(cut, 2000);

  // At the pane's size and the large preview's, each after the other picture, as the user
  // previews them.
  for (const int side : {440, 2048, 440, 2048}) {
    const BoundedPictureReader::Result before = BoundedPictureReader::readFile(whole, side);
    ASSERT_EQ(before.outcome, BoundedPictureReader::Outcome::decoded);
    ASSERT_TRUE(isMagenta(before.image.pixel(10, 10)));
    const BoundedPictureReader::Result drawn = BoundedPictureReader::readFile(cut, side);
    if (drawn.outcome != BoundedPictureReader::Outcome::decoded) continue;  // its icon
    const QImage& image = drawn.image;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        ASSERT_FALSE(isMagenta(image.pixel(x, y)))
            << "the cut picture shows the one decoded before it at " << x << ", " << y
            << " (at a side of " << side << ")";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bmps, CutPictureTest,
                         ::testing::Values(Bmp{"trueColour", {}},
                                           Bmp{"withAlpha", {QStringLiteral("-alpha"),
                                                             QStringLiteral("set")}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mivora
