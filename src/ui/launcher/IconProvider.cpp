#include "ui/launcher/IconProvider.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "core/model/MetadataKey.h"
#include "core/model/ResultKinds.h"
#include "core/model/SourceMetadataKeys.h"
#include "platform/InstalledApplications.h"
#include "platform/WindowManager.h"
#include "ui/launcher/BoundedPictureReader.h"
#include "ui/launcher/IconTheme.h"
#include "ui/launcher/SymbolIcons.h"

namespace mivora {
namespace {

constexpr std::string_view kDesktopEntryExtension = ".desktop";
constexpr std::string_view kDesktopEntryGroup = "[Desktop Entry]";
constexpr std::string_view kIconKey = "Icon=";
constexpr std::size_t kMaxDesktopEntryLines = 4000;

QString pathKey(const std::string& path) {
  return QStringLiteral("path:") + QString::fromStdString(path);
}
QString bundleKey(const std::string& id) {
  return QStringLiteral("bundle:") + QString::fromStdString(id);
}
QString windowKey(const std::string& id) {
  return QStringLiteral("window:") + QString::fromStdString(id);
}

// The Icon= value of a desktop entry's main group, or nothing.
std::optional<std::string> desktopEntryIconValue(const std::filesystem::path& file) {
  std::ifstream stream(file);
  std::string line;
  bool inMainGroup = false;
  for (std::size_t count = 0; count < kMaxDesktopEntryLines && std::getline(stream, line);
       ++count) {
    if (line.starts_with('[')) {
      inMainGroup = line == kDesktopEntryGroup;
      continue;
    }
    if (inMainGroup && line.starts_with(kIconKey)) {
      std::string value = line.substr(kIconKey.size());
      while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
      if (!value.empty()) return value;
    }
  }
  return std::nullopt;
}

QIcon genericApplicationIcon() {
  return IconTheme::icon(QStringLiteral("application-x-executable"))
      .value_or(SymbolIcons::icon("app"));
}

QIcon fileTypeIcon(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    return IconTheme::icon(QStringLiteral("folder")).value_or(SymbolIcons::icon("folder"));
  }
  static const QMimeDatabase database;
  const QMimeType type = database.mimeTypeForFile(QString::fromStdString(path));
  for (const QString& name :
       {type.iconName(), type.genericIconName(), QStringLiteral("text-x-generic")}) {
    if (auto icon = IconTheme::icon(name)) return *icon;
  }
  return SymbolIcons::icon("doc");
}

bool isDesktopEntry(const std::string& path) { return path.ends_with(kDesktopEntryExtension); }

}  // namespace

IconProvider& IconProvider::shared() {
  // Never destroyed: icons must not outlive the application object at exit.
  static IconProvider& provider = *new IconProvider;
  return provider;
}

IconProvider::IconProvider(BackgroundRunner runInBackground)
    : runInBackground_(std::move(runInBackground)), cache_(kCacheLimit) {
  BoundedPictureReader::installAllocationLimit();
}

QIcon IconProvider::applicationIcon(const std::string& desktopEntry) {
  if (const auto value = desktopEntryIconValue(desktopEntry)) {
    if (auto icon = iconFromIconValue(*value)) return *icon;
  }
  return genericApplicationIcon();
}

// An Icon= value is an absolute picture file or a theme name; a name written with a picture
// extension is still looked up as a theme name without it.
std::optional<QIcon> IconProvider::iconFromIconValue(const std::string& value) {
  const QString text = QString::fromStdString(value);
  if (QFileInfo(text).isAbsolute()) {
    if (!QFileInfo(text).isFile()) return std::nullopt;
    return pictureIcon(value);
  }
  if (auto themed = IconTheme::icon(text)) return themed;
  for (const char* extension : {".png", ".svg", ".xpm"}) {
    if (text.endsWith(QLatin1String(extension))) return IconTheme::icon(text.chopped(4));
  }
  return std::nullopt;
}

// The picture once decoded; until then nothing, and its decoding is started once.
std::optional<QIcon> IconProvider::pictureIcon(const std::string& path) {
  if (const auto found = pictures_->decoded.find(path); found != pictures_->decoded.end()) {
    return found->second;
  }
  if (!pictures_->pending.insert(path).second) return std::nullopt;
  runInBackground_([pictures = std::weak_ptr<Pictures>(pictures_), this, path] {
    BoundedPictureReader::Result result = BoundedPictureReader::readFile(path, kPictureSide);
    auto image = std::make_shared<QImage>(std::move(result.image));
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;  // the program is ending
    QMetaObject::invokeMethod(
        application,
        [pictures, this, path, image] {
          if (pictures.expired()) return;  // the provider is gone
          pictureArrived(path, image->isNull() ? std::nullopt
                                               : std::optional<QIcon>(QPixmap::fromImage(*image)));
        },
        Qt::QueuedConnection);
  });
  return std::nullopt;
}

void IconProvider::pictureArrived(const std::string& path, std::optional<QIcon> icon) {
  pictures_->pending.erase(path);
  if (pictures_->decoded.insert_or_assign(path, std::move(icon)).second) {
    pictures_->decodedOrder.push_back(path);
  }
  if (pictures_->decodedOrder.size() > kMaxKeptPictures) {
    pictures_->decoded.erase(pictures_->decodedOrder.front());
    pictures_->decodedOrder.pop_front();
  }
  {
    // The icons that stood in for the picture are looked up again.
    std::lock_guard lock(mutex_);
    cache_.clear();
  }
  for (QWidget* window : QApplication::topLevelWidgets()) window->update();
}

QIcon IconProvider::iconForPath(const std::string& path) {
  const QString key = pathKey(path);
  if (auto icon = cached(key)) return *icon;
  std::error_code error;
  const QIcon icon = isDesktopEntry(path) && std::filesystem::is_regular_file(path, error)
                         ? applicationIcon(path)
                         : fileTypeIcon(path);
  store(key, icon);
  return icon;
}

std::optional<QIcon> IconProvider::iconForBundleId(const std::string& bundleId) {
  const QString key = bundleKey(bundleId);
  if (auto icon = cached(key)) return icon;
  const auto installed = InstalledApplications::shared()->installed();
  const auto application = std::ranges::find(installed, bundleId, &InstalledApplication::id);
  if (application == installed.end()) return std::nullopt;
  const QIcon icon = applicationIcon(application->path);
  store(key, icon);
  return icon;
}

std::optional<QIcon> IconProvider::icon(const SearchCandidate& candidate) {
  using OwnIcon = ResultKind::OwnIcon;
  switch (ResultKinds::of(candidate.type()).ownIcon) {
    case OwnIcon::ofPath:
      if (!candidate.path()) return std::nullopt;
      return iconForPath(candidate.path()->filePath());
    case OwnIcon::ofApplication:
      if (candidate.path()) return iconForPath(candidate.path()->filePath());
      if (candidate.appBundleIdentifier()) return iconForBundleId(*candidate.appBundleIdentifier());
      return std::nullopt;
    case OwnIcon::ofWindow:
      if (const auto id = candidate.metadataValue(std::string(MetadataKey::desktopWindowId))) {
        return iconForWindow(*id);
      }
      return std::nullopt;
    case OwnIcon::none: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<QIcon> IconProvider::iconForWindow(const std::string& windowId) {
  const QString key = windowKey(windowId);
  if (auto icon = cached(key)) return icon;
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(windowId.data(), windowId.data() + windowId.size(), id);
  if (error != std::errc() || end != windowId.data() + windowId.size()) return std::nullopt;
  const auto picture = WindowManager::shared()->windowIcon(id, 2 * kIconSide);
  if (!picture || picture->isEmpty()) return std::nullopt;
  const QImage image(picture->pixels.data(), picture->width, picture->height,
                     static_cast<qsizetype>(picture->bytesPerRow()), QImage::Format_RGBA8888);
  const QIcon icon(QPixmap::fromImage(image.copy()));
  store(key, icon);
  return icon;
}

bool IconProvider::isCached(const QString& key) const {
  std::lock_guard lock(mutex_);
  return cache_.contains(key);
}

int IconProvider::cachedCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(cache_.count());
}

std::optional<QIcon> IconProvider::cached(const QString& key) const {
  std::lock_guard lock(mutex_);
  if (const QIcon* icon = cache_.object(key)) return *icon;
  return std::nullopt;
}

void IconProvider::store(const QString& key, const QIcon& icon) {
  std::lock_guard lock(mutex_);
  cache_.insert(key, new QIcon(icon));
}

}  // namespace mivora
