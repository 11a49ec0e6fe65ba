#include "ui/launcher/BoundedPictureReader.h"

#include <QImageReader>

#include <mutex>
#include <string>

#include "core/runtime/FailureReport.h"
#include "ui/launcher/FailedPictures.h"

namespace mivora {
namespace {

constexpr std::string_view kReportName = "preview pictures";

bool withinBudget(const QSize& declared) {
  return declared.isValid() && !declared.isEmpty() &&
         static_cast<std::int64_t>(declared.width()) * declared.height() <=
             BoundedPictureReader::kMaxDeclaredPixels;
}

BoundedPictureReader::Result decode(QImageReader& reader, int pixelSide) {
  using Outcome = BoundedPictureReader::Outcome;
  BoundedPictureReader::installAllocationLimit();
  reader.setAutoTransform(true);
  BoundedPictureReader::Result result;
  if (!reader.canRead()) {
    result.outcome =
        reader.error() == QImageReader::DeviceError ? Outcome::unreadable : Outcome::notAPicture;
    return result;
  }
  result.declared = reader.size();
  if (!withinBudget(result.declared)) {
    result.outcome = Outcome::overBudget;
    return result;
  }
  const QSize& declared = result.declared;
  if (declared.width() > pixelSide || declared.height() > pixelSide) {
    // Rotating by the orientation tag keeps the picture inside the square.
    reader.setScaledSize(declared.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (image.isNull()) {
    result.outcome =
        reader.error() == QImageReader::DeviceError ? Outcome::unreadable : Outcome::failed;
    return result;
  }
  if (image.width() > pixelSide || image.height() > pixelSide) {
    image = image.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  result.image = std::move(image);
  result.outcome = Outcome::decoded;
  return result;
}

std::string why(const BoundedPictureReader::Result& result) {
  if (result.outcome == BoundedPictureReader::Outcome::failed) return "it could not be decoded";
  if (!result.declared.isValid()) return "it does not tell its size";
  return "it declares " + std::to_string(result.declared.width()) + " x " +
         std::to_string(result.declared.height()) + " pixels, more than the " +
         std::to_string(BoundedPictureReader::kMaxDeclaredPixels) +
         " a preview decodes; its icon is shown";
}

}  // namespace

void BoundedPictureReader::installAllocationLimit() {
  static std::once_flag installed;
  std::call_once(installed, [] { QImageReader::setAllocationLimit(kAllocationLimitMegabytes); });
}

BoundedPictureReader::Result BoundedPictureReader::read(QIODevice& device, int pixelSide) {
  QImageReader reader(&device);
  return decode(reader, pixelSide);
}

BoundedPictureReader::Result BoundedPictureReader::readFile(const std::filesystem::path& file,
                                                            int pixelSide) {
  const std::optional<FailedPictures::Version> version = FailedPictures::versionOf(file);
  if (!version) return Result{Outcome::unreadable, {}, {}};
  if (FailedPictures::shared().contains(*version)) return Result{Outcome::failed, {}, {}};
  QImageReader reader(QString::fromStdString(file.string()));
  Result result = decode(reader, pixelSide);
  // A read that failed (a stalled or vanished mount) is not held against the picture.
  const bool pictureFault =
      result.outcome == Outcome::overBudget || result.outcome == Outcome::failed;
  if (pictureFault && FailedPictures::shared().remember(*version)) {
    FailureReport::shared().note(kReportName,
                                 "left out the picture of " + file.string() + ": " + why(result));
  }
  return result;
}

}  // namespace mivora
