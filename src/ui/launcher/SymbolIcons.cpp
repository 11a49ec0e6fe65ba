#include "ui/launcher/SymbolIcons.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include "core/model/MivoraResources.h"
#include "ui/launcher/IconTheme.h"

namespace mivora {
namespace {

struct SymbolEntry {
  std::string_view name;
  std::string_view themeName;  // empty: only the bundled picture draws it
};

// Symbolic theme icons are single-coloured outlines, like the launcher's symbols.
constexpr std::array kSymbols = std::to_array<SymbolEntry>({
    // Kinds of results and their files.
    {"doc", "text-x-generic-symbolic"},
    {"doc.text", "x-office-document-symbolic"},
    {"doc.richtext", "x-office-document-symbolic"},
    {"photo", "image-x-generic-symbolic"},
    {"film", "video-x-generic-symbolic"},
    {"music.note", "audio-x-generic-symbolic"},
    {"archivebox", "package-x-generic-symbolic"},
    {"chevron.left.forwardslash.chevron.right", ""},
    {"tablecells", "x-office-spreadsheet-symbolic"},
    {"camera.viewfinder", "applets-screenshooter-symbolic"},
    {"folder", "folder-symbolic"},
    {"folder.fill", "folder-symbolic"},
    {"folder.badge.gearshape", ""},
    {"app", "application-x-executable-symbolic"},
    {"app.badge", "application-x-executable-symbolic"},
    {"app.dashed", ""},
    {"square.grid.2x2", "view-app-grid-symbolic"},
    {"macwindow", "focus-windows-symbolic"},
    {"macwindow.on.rectangle", "focus-windows-symbolic"},
    {"doc.on.clipboard", "edit-paste-symbolic"},
    {"doc.on.clipboard.fill", "edit-paste-symbolic"},
    {"globe", "web-browser-symbolic"},
    {"safari.fill", "web-browser-symbolic"},
    {"equal", ""},
    {"equal.circle", ""},
    {"switch.2", ""},
    {"bolt.fill", ""},
    {"bolt.badge.a", ""},
    {"calendar", "x-office-calendar-symbolic"},
    {"terminal", "utilities-terminal-symbolic"},
    {"terminal.fill", "utilities-terminal-symbolic"},
    {"eye.fill", "view-reveal-symbolic"},
    // System toggles.
    {"wifi", "network-wireless-signal-excellent-symbolic"},
    {"moon.fill", "weather-clear-night-symbolic"},
    {"antenna.radiowaves.left.and.right", "bluetooth-symbolic"},
    {"battery.50percent", "battery-level-50-symbolic"},
    // Result actions and move destinations.
    {"arrow.up.forward.app", "go-jump-symbolic"},
    {"square.and.arrow.up.on.square", "document-open-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"textformat", "insert-text-symbolic"},
    {"pencil", "document-edit-symbolic"},
    {"folder.badge.plus", "folder-new-symbolic"},
    {"folder.badge.questionmark", "folder-open-symbolic"},
    {"square.and.arrow.up", "send-to-symbolic"},
    {"dot.radiowaves.left.and.right", "network-wireless-hotspot-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"plus.circle", "list-add-symbolic"},
    {"minus.circle", "list-remove-symbolic"},
    {"arrow.counterclockwise", "view-refresh-symbolic"},
    {"chevron.right", "go-next-symbolic"},
    {"eye.slash", "view-conceal-symbolic"},
    {"power", "system-shutdown-symbolic"},
    {"play.fill", "media-playback-start-symbolic"},
    {"arrow.uturn.backward", "edit-undo-symbolic"},
    {"menubar.dock.rectangle", "user-desktop-symbolic"},
    {"arrow.down.circle", "folder-download-symbolic"},
    {"house", "user-home-symbolic"},
    // The launcher window itself.
    {"magnifyingglass", "edit-find-symbolic"},
    {"xmark.circle.fill", ""},
    {"gearshape", "emblem-system-symbolic"},
    {"sidebar.right", "sidebar-show-right-symbolic"},
    {"sparkle", ""},
    {"sparkles", ""},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    // The settings window.
    {"gearshape.fill", "emblem-system-symbolic"},
    {"hand.raised.fill", "security-high-symbolic"},
    {"chevron.right", "go-next-symbolic"},
    {"plus.circle", "list-add-symbolic"},
    {"minus.circle", "list-remove-symbolic"},
    {"arrow.counterclockwise", "edit-undo-symbolic"},
    {"arrow.triangle.2.circlepath", "view-refresh-symbolic"},
    {"arrow.down.circle.fill", "folder-download-symbolic"},
    {"lock.fill", "changes-prevent-symbolic"},
    {"network", "network-workgroup-symbolic"},
    {"checkmark.circle.fill", "object-select-symbolic"},
    {"exclamationmark.circle.fill", "dialog-warning-symbolic"},
});

constexpr std::string_view kGenericSymbol = "doc";
constexpr std::string_view kBundleSymbolFolder = "symbols";

const SymbolEntry* entryFor(std::string_view name) {
  const auto found = std::ranges::find(kSymbols, name, &SymbolEntry::name);
  return found == kSymbols.end() ? nullptr : &*found;
}

QString toQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<QIcon> ownIcon(std::string_view name) {
  if (const auto theme = SymbolIcons::themeName(name)) {
    if (auto found = IconTheme::icon(*theme)) return found;
  }
  if (const auto file = SymbolIcons::bundledFile(name)) {
    return QIcon(QString::fromStdString(file->string()));
  }
  return std::nullopt;
}

}  // namespace

QIcon SymbolIcons::icon(std::string_view symbolName) {
  static std::mutex mutex;
  // Never destroyed: icons must not outlive the application object at exit.
  static auto& resolved = *new std::map<std::string, QIcon, std::less<>>;  // guarded by mutex
  {
    std::lock_guard lock(mutex);
    if (const auto cached = resolved.find(symbolName); cached != resolved.end()) {
      return cached->second;
    }
  }
  QIcon found = ownIcon(symbolName).value_or(QIcon());
  if (found.isNull() && symbolName != kGenericSymbol) found = icon(kGenericSymbol);
  std::lock_guard lock(mutex);
  resolved.emplace(std::string(symbolName), found);
  return found;
}

std::vector<std::string_view> SymbolIcons::knownNames() {
  std::vector<std::string_view> names;
  names.reserve(kSymbols.size());
  for (const SymbolEntry& entry : kSymbols) names.push_back(entry.name);
  return names;
}

QPixmap SymbolIcons::pixmap(std::string_view symbolName, int sizePx, const QColor& color,
                            qreal dpr) {
  const QString key = QStringLiteral("mivora-symbol:%1:%2:%3:%4")
                          .arg(toQString(symbolName))
                          .arg(sizePx)
                          .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                          .arg(dpr);
  QPixmap tinted;
  if (QPixmapCache::find(key, &tinted)) return tinted;

  const int side = std::max(1, static_cast<int>(std::lround(sizePx * dpr)));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  icon(symbolName).paint(&painter, image.rect());
  // Keep the symbol's shape (its alpha) and paint it over in one colour.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), color);
  painter.end();

  tinted = QPixmap::fromImage(std::move(image));
  tinted.setDevicePixelRatio(dpr);
  QPixmapCache::insert(key, tinted);
  return tinted;
}

std::optional<QString> SymbolIcons::themeName(std::string_view symbolName) {
  const SymbolEntry* entry = entryFor(symbolName);
  if (!entry || entry->themeName.empty()) return std::nullopt;
  return toQString(entry->themeName);
}

std::optional<std::filesystem::path> SymbolIcons::bundledFile(std::string_view symbolName) {
  // Symbol names hold only letters, digits and dots; anything else never names a bundled file.
  if (symbolName.empty() || symbolName.find_first_of("/\\") != std::string_view::npos) {
    return std::nullopt;
  }
  return MivoraResources::bundle().url(symbolName, "svg", kBundleSymbolFolder);
}

void SymbolIcons::paint(QPainter& painter, const QRectF& box, std::string_view symbolName,
                        double sizePx, const QColor& color) {
  const int side = static_cast<int>(std::lround(sizePx));
  const QPixmap symbol = pixmap(symbolName, side, color, painter.device()->devicePixelRatioF());
  if (symbol.isNull()) return;
  painter.drawPixmap(
      QRectF(box.center().x() - side / 2.0, box.center().y() - side / 2.0, side, side), symbol,
      QRectF(symbol.rect()));
}

}  // namespace mivora
