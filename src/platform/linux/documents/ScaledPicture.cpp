#include "platform/linux/documents/ScaledPicture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include <QTransform>

namespace mivora {

QSize fittedSize(QSize declared, int pixelSide) {
  const QSize fitted = declared.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio);
  return {std::max(1, fitted.width()), std::max(1, fitted.height())};
}

OwnedFd openPictureFile(const std::filesystem::path& path) {
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!fd || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  // A regular file's reads wait for its storage, as any reader's do.
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

QImage uprightByOrientationTag(QImage image, int orientation) {
  // The tag tells where the stored first row and column belong: mirrored (2, 4, 5, 7) and
  // turned by quarters.
  switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.transformed(QTransform().rotate(180));
    case 4: return image.mirrored(false, true);
    case 5: return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: return image.transformed(QTransform().rotate(90));
    case 7: return image.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
  }
}

}  // namespace mivora
