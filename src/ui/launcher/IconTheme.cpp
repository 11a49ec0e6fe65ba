#include "ui/launcher/IconTheme.h"

#include <QStringList>

#include <mutex>

namespace mivora {
namespace {

void appendMissing(QStringList& folders, const QString& folder) {
  if (!folders.contains(folder)) folders.append(folder);
}

}  // namespace

void IconTheme::ensureReady() {
  static std::once_flag once;
  std::call_once(once, [] {
    QStringList themeFolders = QIcon::themeSearchPaths();
    appendMissing(themeFolders, QStringLiteral("/usr/share/icons"));
    QIcon::setThemeSearchPaths(themeFolders);

    // Applications may name a picture in /usr/share/pixmaps instead of a theme icon.
    QStringList standaloneFolders = QIcon::fallbackSearchPaths();
    appendMissing(standaloneFolders, QStringLiteral("/usr/share/pixmaps"));
    QIcon::setFallbackSearchPaths(standaloneFolders);

    // "hicolor" is what Qt answers when no desktop chose a theme; it has no symbolic icons.
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QStringLiteral("hicolor")) {
      QIcon::setThemeName(QString::fromLatin1(kFallbackTheme));
    }
    if (QIcon::fallbackThemeName().isEmpty()) {
      QIcon::setFallbackThemeName(QString::fromLatin1(kFallbackTheme));
    }
  });
}

std::optional<QIcon> IconTheme::icon(const QString& name) {
  ensureReady();
  if (name.isEmpty()) return std::nullopt;
  if (!QIcon::hasThemeIcon(name)) return std::nullopt;
  return QIcon::fromTheme(name);
}

}  // namespace mivora
