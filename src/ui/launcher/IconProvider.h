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
// Drawing an icon never touches the file system on the main thread: a file on storage that
// stopped answering (a network share gone away) would hold the panel in the kernel for as long.
// A file's icon comes from what the index knows (a folder), else from its name's type. Where
// neither tells (a name without a known type, a desktop entry to read, a path the index says
// nothing of), the file is looked at on the background runner, through the storage judge:
// the icon its name suggests stands in until the answer arrives, then the windows are drawn
// again; a file whose storage does not answer keeps the icon its name suggests.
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
  // The most answers of looks at files kept; the oldest is let go first, and the file looked at
  // again at its next use.
  static constexpr std::size_t kMaxKeptLooks = 500;

  // The provider the launcher draws with, made at the first use.
  static IconProvider& shared();

  // A provider with its own empty cache.
  explicit IconProvider(BackgroundRunner runInBackground = sharedPoolRunner());

  // Main thread (the icon theme is read there). The icon of the file at `path`, never null:
  // an application's desktop entry gives its application's icon, a folder the folder icon, any
  // other file its type's icon. `isFolder` is what the index knows of it, when it knows. A
  // missing file, and one whose storage does not answer, gets the icon its name suggests.
  QIcon iconForPath(const std::string& path, std::optional<bool> isFolder = std::nullopt);

  // Main thread. The icon of the installed application with that desktop-file id (the generic
  // application icon until its desktop entry was read); nothing (and nothing cached) when no
  // such application is installed.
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

  // What a look at a file told of its icon.
  struct FileLook {
    bool isFolder = false;
    bool isRegularFile = false;            // links followed
    QString typeName;                      // the type its contents tell; empty when not read
    std::optional<std::string> iconValue;  // a desktop entry's Icon= value
    int error = 0;                         // the error the look met, 0 when none
  };
  // A look's answer; nothing when the file's storage did not answer.
  using LookAnswer = std::optional<FileLook>;
  // The answers of looks at files, by path; main thread only. Shared with the looks in flight,
  // which drop their answer once the provider is gone.
  struct Looks {
    std::map<std::string, LookAnswer> answered;
    std::deque<std::string> answeredOrder;  // the keys of `answered`, oldest first
    std::set<std::string> pending;
  };

  // Any thread. What the file is (its kind, the type its contents tell, a desktop entry's
  // Icon= line), asked through the door to the user's storage, so storage that does not answer
  // keeps the calling thread at most for the judge's patience; nothing when it did not answer,
  // or answered with an error that tells it cannot be reached (the judge is told). The
  // provider reads no file elsewhere, but a picture an Icon= line names (the same way).
  static std::optional<FileLook> lookAtFile(const std::string& path);

  std::optional<QIcon> cached(const QString& key) const;
  void store(const QString& key, const QIcon& icon);
  // The icon of the file at `path` once it is known, without touching the file; nothing while
  // a look at it is under way (started here once).
  std::optional<QIcon> knownIconForPath(const std::string& path, std::optional<bool> isFolder);
  // The icon the answer of a look at `path` gives; without an answer, the one that stands in.
  QIcon iconOfLook(const std::string& path, const LookAnswer& answer);
  // The answer of the look at `path`: nothing while it is under way, which it is from here on
  // when it was not asked for yet.
  std::optional<LookAnswer> look(const std::string& path);
  void lookArrived(const std::string& path, LookAnswer answer);
  std::optional<QIcon> iconFromIconValue(const std::string& value);
  std::optional<QIcon> pictureIcon(const std::string& path);
  void pictureArrived(const std::string& path, std::optional<QIcon> icon);

  BackgroundRunner runInBackground_;
  std::shared_ptr<Pictures> pictures_ = std::make_shared<Pictures>();
  std::shared_ptr<Looks> looks_ = std::make_shared<Looks>();

  mutable std::mutex mutex_;
  QCache<QString, QIcon> cache_;  // guarded by mutex_
};

}  // namespace mivora
