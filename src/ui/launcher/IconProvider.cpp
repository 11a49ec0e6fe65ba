#include "ui/launcher/IconProvider.h"

#include <QApplication>
#include <QImage>
#include <QMimeDatabase>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "core/model/MetadataKey.h"
#include "core/model/ResultKinds.h"
#include "core/model/SourceMetadataKeys.h"
#include "platform/InstalledApplications.h"
#include "platform/StorageJudge.h"
#include "platform/UserStorage.h"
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
// How much of a desktop entry is read for its Icon= line, and of any other file for the type
// its contents tell (the type database looks at no more than a few kilobytes).
constexpr std::size_t kDesktopEntryBytes = 256 * 1024;
constexpr std::size_t kTypeSniffBytes = 16 * 1024;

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
std::optional<std::string> desktopEntryIconValue(std::string_view text) {
  bool inMainGroup = false;
  std::size_t count = 0;
  while (!text.empty() && count++ < kMaxDesktopEntryLines) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.starts_with('[')) {
      inMainGroup = line == kDesktopEntryGroup;
      continue;
    }
    if (inMainGroup && line.starts_with(kIconKey)) {
      std::string value(line.substr(kIconKey.size()));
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

QIcon folderIcon() {
  return IconTheme::icon(QStringLiteral("folder")).value_or(SymbolIcons::icon("folder"));
}

QIcon typeIcon(const QMimeType& type) {
  for (const QString& name :
       {type.iconName(), type.genericIconName(), QStringLiteral("text-x-generic")}) {
    if (auto icon = IconTheme::icon(name)) return *icon;
  }
  return SymbolIcons::icon("doc");
}

const QMimeDatabase& mimeDatabase() {
  static const QMimeDatabase database;
  return database;
}

// The type the file's name tells, the file itself not looked at; nothing when the name tells
// none.
std::optional<QMimeType> typeByName(const std::string& path) {
  const QList<QMimeType> types = mimeDatabase().mimeTypesForFileName(QString::fromStdString(path));
  if (types.isEmpty()) return std::nullopt;
  return types.front();
}

// The icon the file's name suggests: its type's, else that of any file.
QIcon iconByName(const std::string& path) {
  return typeIcon(typeByName(path).value_or(
      mimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream"))));
}

bool isDesktopEntry(const std::string& path) { return path.ends_with(kDesktopEntryExtension); }

// What the index knows of the row's file: a folder or not, or nothing.
std::optional<bool> indexedFolder(const SearchCandidate& candidate) {
  const auto isDir = candidate.metadataValue(std::string(MetadataKey::isDir));
  if (!isDir) return std::nullopt;
  return *isDir == "true";
}

// Any thread. The picture at `path` (named by an Icon= line), decoded within the budget, read
// through the door to the user's storage; a null image when it is no picture or its storage did
// not answer.
QImage readPicture(const std::string& path, int pixelSide) {
  const auto status = UserStorage::shared()->status(path);
  if (!status.value || status.value->kind != UserStorage::Kind::file) return QImage();
  auto image = std::make_shared<QImage>();
  const StorageJudge::Answer answer = StorageJudge::shared()->attempt(
      path, [path, image, pixelSide] {
        *image = std::move(BoundedPictureReader::readFile(path, pixelSide).image);
      });
  return answer == StorageJudge::Answer::answered ? *image : QImage();
}

}  // namespace

std::optional<IconProvider::FileLook> IconProvider::lookAtFile(const std::string& path) {
  const std::shared_ptr<UserStorage> door = UserStorage::shared();
  const UserStorage::Answer<UserStorage::Status> status = door->status(path);
  if (status.pending()) return std::nullopt;
  FileLook look;
  if (!status.value) {
    look.error = status.error;
    return look;
  }
  look.isFolder = status.value->kind == UserStorage::Kind::folder;
  // Only a regular file's contents are read: a pipe or a device could answer never.
  look.isRegularFile = status.value->kind == UserStorage::Kind::file;
  if (!look.isRegularFile) return look;
  const bool desktopEntry = isDesktopEntry(path);
  const UserStorage::Answer<std::string> start =
      door->read(path, desktopEntry ? kDesktopEntryBytes : kTypeSniffBytes);
  if (start.pending()) return std::nullopt;
  const std::string bytes = start.value.value_or(std::string());
  if (desktopEntry) {
    look.iconValue = desktopEntryIconValue(bytes);
    return look;
  }
  look.typeName = mimeDatabase()
                      .mimeTypeForFileNameAndData(QString::fromStdString(path),
                                                  QByteArray(bytes.data(), qsizetype(bytes.size())))
                      .name();
  return look;
}

IconProvider& IconProvider::shared() {
  // Never destroyed: icons must not outlive the application object at exit.
  static IconProvider& provider = *new IconProvider;
  return provider;
}

IconProvider::IconProvider(BackgroundRunner runInBackground)
    : runInBackground_(std::move(runInBackground)), cache_(kCacheLimit) {
  BoundedPictureReader::installAllocationLimit();
}

// An Icon= value is an absolute picture file or a theme name; a name written with a picture
// extension is still looked up as a theme name without it.
std::optional<QIcon> IconProvider::iconFromIconValue(const std::string& value) {
  if (value.starts_with('/')) return pictureIcon(value);
  const QString text = QString::fromStdString(value);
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
    auto image = std::make_shared<QImage>(readPicture(path, kPictureSide));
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

std::optional<IconProvider::LookAnswer> IconProvider::look(const std::string& path) {
  if (const auto found = looks_->answered.find(path); found != looks_->answered.end()) {
    return found->second;
  }
  if (!looks_->pending.insert(path).second) return std::nullopt;
  runInBackground_([looks = std::weak_ptr<Looks>(looks_), this, path] {
    auto answer = std::make_shared<LookAnswer>(lookAtFile(path));
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;  // the program is ending
    QMetaObject::invokeMethod(
        application,
        [looks, this, path, answer] {
          if (looks.expired()) return;  // the provider is gone
          lookArrived(path, std::move(*answer));
        },
        Qt::QueuedConnection);
  });
  return std::nullopt;
}

void IconProvider::lookArrived(const std::string& path, LookAnswer answer) {
  looks_->pending.erase(path);
  if (looks_->answered.insert_or_assign(path, std::move(answer)).second) {
    looks_->answeredOrder.push_back(path);
  }
  if (looks_->answeredOrder.size() > kMaxKeptLooks) {
    looks_->answered.erase(looks_->answeredOrder.front());
    looks_->answeredOrder.pop_front();
  }
  // The icons that stood in were not kept: the windows draw the file's own now.
  for (QWidget* window : QApplication::topLevelWidgets()) window->update();
}

QIcon IconProvider::iconOfLook(const std::string& path, const LookAnswer& answer) {
  if (!answer) return isDesktopEntry(path) ? genericApplicationIcon() : iconByName(path);
  if (answer->isFolder) return folderIcon();
  if (!answer->typeName.isEmpty()) {
    return typeIcon(mimeDatabase().mimeTypeForName(answer->typeName));
  }
  if (!answer->isRegularFile || !isDesktopEntry(path)) return iconByName(path);
  if (answer->iconValue) {
    if (auto icon = iconFromIconValue(*answer->iconValue)) return *icon;
  }
  return genericApplicationIcon();
}

std::optional<QIcon> IconProvider::knownIconForPath(const std::string& path,
                                                    std::optional<bool> isFolder) {
  if (isFolder == true) return folderIcon();
  if (!isDesktopEntry(path)) {
    if (const auto type = typeByName(path)) return typeIcon(*type);
  }
  // Neither the index nor the name tells: the file is looked at.
  const std::optional<LookAnswer> answer = look(path);
  if (!answer) return std::nullopt;
  return iconOfLook(path, *answer);
}

QIcon IconProvider::iconForPath(const std::string& path, std::optional<bool> isFolder) {
  const QString key = pathKey(path);
  if (auto icon = cached(key)) return *icon;
  if (auto icon = knownIconForPath(path, isFolder)) {
    store(key, *icon);
    return *icon;
  }
  return iconOfLook(path, std::nullopt);  // stands in while the file is looked at
}

std::optional<QIcon> IconProvider::iconForBundleId(const std::string& bundleId) {
  const QString key = bundleKey(bundleId);
  if (auto icon = cached(key)) return icon;
  const auto installed = InstalledApplications::shared()->installed();
  const auto application = std::ranges::find(installed, bundleId, &InstalledApplication::id);
  if (application == installed.end()) return std::nullopt;
  const auto icon = knownIconForPath(application->path.string(), std::nullopt);
  if (!icon) return genericApplicationIcon();  // while its desktop entry is read
  store(key, *icon);
  return icon;
}

std::optional<QIcon> IconProvider::icon(const SearchCandidate& candidate) {
  using OwnIcon = ResultKind::OwnIcon;
  switch (ResultKinds::of(candidate.type()).ownIcon) {
    case OwnIcon::ofPath:
      if (!candidate.path()) return std::nullopt;
      return iconForPath(candidate.path()->filePath(), indexedFolder(candidate));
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
