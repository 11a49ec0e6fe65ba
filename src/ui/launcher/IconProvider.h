#pragma once

#include <QCache>
#include <QIcon>
#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/model/SearchCandidate.h"
#include "core/shell/BackgroundRunner.h"

namespace mivora {

// The desktop's own icons of files and applications, kept in a bounded cache. Keys are
// "path:" + a file path, "bundle:" + an application's desktop-file id and "window:" + a
// window's id. The cache may drop
// any entry; a dropped icon is looked up again at its next use.
//
// A desktop entry whose Icon= names a picture file gets that picture decoded on the background
// runner, within the pixel budget of the previews, never on the main thread (a picture of any
// size may be named there): its application shows the generic application icon until the
// picture arrives, then the windows are drawn again.
class IconProvider {
 public:
  static constexpr int kCacheLimit = 500;
  static constexpr int kIconSide = 32;  // device-independent pixels
  // A picture named by an Icon= line is decoded to fit this many pixels along its longer side.
  static constexpr int kPictureSide = 256;
  // The most such pictures kept decoded, at most 256 KB each; the oldest decoded is let go
  // first, and decoded again at its next use.
  static constexpr std::size_t kMaxKeptPictures = 64;

  // The provider the launcher draws with, made at the first use.
  static IconProvider& shared();

  // A provider with its own empty cache.
  explicit IconProvider(BackgroundRunner runInBackground = sharedPoolRunner());

  // Main thread (the icon theme is read there). The icon of the file at `path`, never null:
  // an application's desktop entry gives its application's icon, a folder the folder icon, any
  // other file its type's icon. A missing file gets the icon its name suggests.
  QIcon iconForPath(const std::string& path);

  // Main thread. The icon of the installed application with that desktop-file id; nothing
  // (and nothing cached) when no such application is installed.
  std::optional<QIcon> iconForBundleId(const std::string& bundleId);

  // Main thread. The own icon (_NET_WM_ICON) of the open window with that window-system id,
  // as decimal text; nothing when it has none.
  std::optional<QIcon> iconForWindow(const std::string& windowId);

  // Main thread. A file's or an application's own icon, or that of a window no desktop entry
  // describes; nothing for every other kind of result, for files without a path and for
  // windows without an icon of their own (their row shows the generic window symbol).
  std::optional<QIcon> icon(const SearchCandidate& candidate);

  // Any thread. Whether the cache holds an icon under `key` ("path:…", "bundle:…").
  bool isCached(const QString& key) const;
  // Any thread. How many icons the cache holds.
  int cachedCount() const;

 private:
  // The pictures named by Icon= lines, by path; main thread only. Shared with the decodings in
  // flight, which drop their picture once the provider is gone.
  struct Pictures {
    std::map<std::string, std::optional<QIcon>> decoded;  // nothing: not a usable picture
    std::deque<std::string> decodedOrder;                 // the keys of `decoded`, oldest first
    std::set<std::string> pending;
  };

  std::optional<QIcon> cached(const QString& key) const;
  void store(const QString& key, const QIcon& icon);
  QIcon applicationIcon(const std::string& desktopEntry);
  std::optional<QIcon> iconFromIconValue(const std::string& value);
  std::optional<QIcon> pictureIcon(const std::string& path);
  void pictureArrived(const std::string& path, std::optional<QIcon> icon);

  BackgroundRunner runInBackground_;
  std::shared_ptr<Pictures> pictures_ = std::make_shared<Pictures>();

  mutable std::mutex mutex_;
  QCache<QString, QIcon> cache_;  // guarded by mutex_
};

}  // namespace mivora
