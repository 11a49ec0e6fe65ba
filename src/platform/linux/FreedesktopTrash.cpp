#include "platform/linux/FreedesktopTrash.h"

#include <dirent.h>
#include <fcntl.h>
#include <mntent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/runtime/Text.h"
#include "platform/Paths.h"
#include "platform/StorageJudge.h"
#include "platform/linux/NoReplaceRename.h"

namespace mivora {
namespace fs = std::filesystem;
using Failure = JudgedCalls::Failure;
namespace {

constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kInfoFileMode = 0600;
// Besides letters and digits, the bytes the recorded path keeps as they are: the unreserved
// marks and the "/" between segments.
constexpr std::string_view kPlainPathPunctuation = "-_.~/";
// Enough for any realistic number of same-named items in one Trash; past it trashing fails
// rather than looping for ever.
constexpr int kMaxNameAttempts = 100000;

struct TrashFolder {
  fs::path root;    // holds "files" and "info"
  fs::path topdir;  // info paths are written relative to it; empty for absolute paths
};

std::optional<dev_t> deviceOf(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return status.st_dev;
}

// The device that `path` would be created on: that of its nearest existing ancestor.
std::optional<dev_t> deviceOfPlace(fs::path path) {
  while (true) {
    if (const auto device = deviceOf(path)) return device;
    if (!path.has_relative_path()) return std::nullopt;
    path = path.parent_path();
  }
}

bool makePrivateFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), kPrivateFolderMode) == 0) return true;
  struct stat status {};
  return errno == EEXIST && ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool prepare(const fs::path& root) {
  return makePrivateFolder(root) && makePrivateFolder(root / "files") &&
         makePrivateFolder(root / "info");
}

std::optional<TrashFolder> homeTrash() {
  const fs::path dataHome = paths::xdgDataHome();
  std::error_code ignored;
  fs::create_directories(dataHome, ignored);
  const fs::path root = dataHome / "Trash";
  if (!prepare(root)) return std::nullopt;
  return TrashFolder{.root = root};
}

// The highest folder above `folder` (itself included) on the same device: the mount's top.
fs::path mountTop(fs::path folder, dev_t device) {
  while (folder.has_relative_path()) {
    const auto parentDevice = deviceOf(folder.parent_path());
    if (!parentDevice || *parentDevice != device) break;
    folder = folder.parent_path();
  }
  return folder;
}

// An administrator's shared Trash: a real folder (not a link) with the sticky bit, so that no
// user can rename or remove another's folder inside it.
bool isSharedTrash(const fs::path& folder) {
  struct stat status {};
  return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         (status.st_mode & S_ISVTX) != 0;
}

// A real folder (not a link) of this user that no one else may enter.
bool isUsersPrivateFolder(const fs::path& folder) {
  struct stat status {};
  return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::getuid() && (status.st_mode & 0777) == kPrivateFolderMode;
}

// $topdir/.Trash/$uid, unless the shared Trash or the user's folder in it fails its checks: a
// folder someone else made there could be read or emptied by them.
std::optional<fs::path> sharedTrashRoot(const fs::path& topdir, const std::string& uid) {
  const fs::path sharedTrash = topdir / ".Trash";
  if (!isSharedTrash(sharedTrash)) return std::nullopt;
  const fs::path root = sharedTrash / uid;
  if (!makePrivateFolder(root) || !isUsersPrivateFolder(root) || !prepare(root))
    return std::nullopt;
  return root;
}

std::optional<fs::path> topdirTrashRoot(const fs::path& topdir) {
  const std::string uid = std::to_string(::getuid());
  if (auto shared = sharedTrashRoot(topdir, uid)) return shared;
  const fs::path root = topdir / (".Trash-" + uid);
  struct stat own {};
  if (!prepare(root) || ::lstat(root.c_str(), &own) != 0 || own.st_uid != ::getuid())
    return std::nullopt;
  return root;
}

std::optional<TrashFolder> topdirTrash(const fs::path& topdir) {
  const auto root = topdirTrashRoot(topdir);
  if (!root) return std::nullopt;
  return TrashFolder{.root = *root, .topdir = topdir};
}

std::optional<TrashFolder> trashFor(const fs::path& item, dev_t itemDevice) {
  const fs::path home = paths::xdgDataHome() / "Trash";
  if (deviceOfPlace(home) == itemDevice) return homeTrash();
  return topdirTrash(mountTop(item.parent_path(), itemDevice));
}

std::string localDeletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

std::string infoText(const fs::path& original, const TrashFolder& trash) {
  const fs::path recorded =
      trash.topdir.empty() ? original : original.lexically_relative(trash.topdir);
  return "[Trash Info]\nPath=" + text::percentEncoded(recorded.string(), kPlainPathPunctuation) +
         "\nDeletionDate=" + localDeletionDate() + "\n";
}

struct NameParts {
  std::string base;
  std::string extension;  // with its dot; empty when there is none
};

NameParts split(const std::string& name) {
  const auto dot = name.rfind('.');
  const std::size_t maxExtensionBytes = (NAME_MAX - kInfoSuffix.size()) / 2;
  if (dot == std::string::npos || dot == 0 || name.size() - dot > maxExtensionBytes)
    return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

// base + ending, the base shortened (between UTF-8 characters) so that "<name>.trashinfo"
// still fits in a file name.
std::string fitted(const std::string& base, const std::string& ending) {
  const std::size_t limit = NAME_MAX - kInfoSuffix.size() - ending.size();
  std::size_t keep = std::min(base.size(), limit);
  while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
    --keep;
  return base.substr(0, keep) + ending;
}

// The item's name in the Trash: "name.ext" first, then "name 2.ext", "name 3.ext", ….
std::string candidateName(const std::string& name, int attempt) {
  const NameParts parts = split(name);
  const std::string number = attempt == 1 ? "" : " " + std::to_string(attempt);
  return fitted(parts.base, number + parts.extension);
}

enum class Reservation { reserved, taken, failed };

Reservation reserveInfo(const fs::path& infoPath, std::string_view text) {
  const int fd =
      ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kInfoFileMode);
  if (fd < 0) return errno == EEXIST ? Reservation::taken : Reservation::failed;
  const bool complete = JudgedCalls::writeAll(fd, text);
  const bool closed = ::close(fd) == 0;
  if (complete && closed) return Reservation::reserved;
  ::unlink(infoPath.c_str());
  return Reservation::failed;
}

std::optional<fs::path> moveInto(const TrashFolder& trash, const fs::path& item) {
  const std::string name = item.filename().string();
  const std::string info = infoText(item, trash);
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    const std::string candidate = candidateName(name, attempt);
    const fs::path infoPath = trash.root / "info" / (candidate + std::string(kInfoSuffix));
    const Reservation reservation = reserveInfo(infoPath, info);
    if (reservation == Reservation::taken) continue;
    if (reservation == Reservation::failed) return std::nullopt;
    const fs::path destination = trash.root / "files" / candidate;
    const FileMover::Outcome outcome = renameWithoutReplacing(item, destination);
    if (outcome == FileMover::Outcome::moved) return destination;
    ::unlink(infoPath.c_str());
    if (outcome != FileMover::Outcome::destinationExists) return std::nullopt;
  }
  return std::nullopt;
}

// The item's absolute path with its folder resolved, so that the mount's top is found from the
// real folder and the recorded path is the one the item is put back to.
std::optional<fs::path> resolvedItem(const fs::path& item) {
  std::error_code error;
  const fs::path folder = fs::canonical(fs::absolute(item, error).parent_path(), error);
  if (error) return std::nullopt;
  return folder / item.filename();
}

// --- Emptying ---

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The size cache of trashed folders some file managers keep beside "files" and "info".
constexpr const char* kDirectorySizes = "directorysizes";

// Closes the descriptor when it goes out of scope.
class OpenFolder {
 public:
  explicit OpenFolder(int fd) : fd_(fd) {}
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The names in the open folder, without "." and "..".
std::optional<std::vector<std::string>> namesIn(int folder) {
  const int listing = ::dup(folder);
  if (listing < 0) return std::nullopt;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return std::nullopt;
  }
  ::rewinddir(dir);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Opens the folder `name` of `parent` (not through a link) so that its entries can be deleted,
// first giving its owner back the rights a read-only trashed folder lacks.
int openForRemoval(int parent, const char* name) {
  int fd = ::openat(parent, name, kOpenFolder);
  if (fd < 0 && errno == EACCES) {
    const OpenFolder handle(::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!handle.isOpen()) return -1;
    // The handle names the folder itself, so a rename meanwhile cannot redirect the change.
    const std::string self = "/proc/self/fd/" + std::to_string(handle.fd());
    if (::chmod(self.c_str(), S_IRWXU) != 0) return -1;
    return ::openat(handle.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  struct stat status {};
  if (fd >= 0 && ::fstat(fd, &status) == 0 && (status.st_mode & S_IRWXU) != S_IRWXU) {
    ::fchmod(fd, status.st_mode | S_IRWXU);
  }
  return fd;
}

bool removeEntry(int parent, const std::string& name);

// Deletes everything inside the open folder, depth first.
bool removeContents(int folder) {
  const auto names = namesIn(folder);
  if (!names) return false;
  bool complete = true;
  for (const std::string& name : *names) complete = removeEntry(folder, name) && complete;
  return complete;
}

// Deletes the entry: a file or a link itself, a folder with everything in it.
bool removeEntry(int parent, const std::string& name) {
  const bool removed = ::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT;
  const int error = errno;
  StorageJudge::callAnswered();
  if (removed) return true;
  if (error != EISDIR) return false;
  const OpenFolder child(openForRemoval(parent, name.c_str()));
  if (!child.isOpen() || !removeContents(child.fd())) return false;
  return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool entryExists(int folder, const std::string& name) {
  struct stat status {};
  return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Deletes each item of "files" and then its record, so that an item that stays keeps its
// record; then the records whose item is gone.
bool emptyTrashFolder(const fs::path& root) {
  const OpenFolder trash(::open(root.c_str(), kOpenFolder));
  if (!trash.isOpen()) return errno == ENOENT;
  const OpenFolder files(::openat(trash.fd(), "files", kOpenFolder));
  const bool filesUnreadable = !files.isOpen() && errno != ENOENT;
  const OpenFolder info(::openat(trash.fd(), "info", kOpenFolder));
  const bool infoUnreadable = !info.isOpen() && errno != ENOENT;
  if (filesUnreadable || infoUnreadable) return false;
  bool complete = true;
  if (files.isOpen()) {
    const auto items = namesIn(files.fd());
    if (!items) return false;
    for (const std::string& item : *items) {
      if (!removeEntry(files.fd(), item)) {
        complete = false;
      } else if (info.isOpen()) {
        ::unlinkat(info.fd(), (item + std::string(kInfoSuffix)).c_str(), 0);
      }
    }
  }
  if (info.isOpen()) {
    const auto records = namesIn(info.fd());
    if (!records) return false;
    for (const std::string& record : *records) {
      const bool isRecord = record.ends_with(kInfoSuffix);
      const std::string item = record.substr(0, record.size() - kInfoSuffix.size());
      if (isRecord && files.isOpen() && entryExists(files.fd(), item)) continue;
      complete = removeEntry(info.fd(), record) && complete;
    }
  }
  if (::unlinkat(trash.fd(), kDirectorySizes, 0) != 0 && errno != ENOENT) complete = false;
  return complete;
}

// A real folder (not a link) of this user.
bool isUsersFolder(const fs::path& folder) {
  struct stat status {};
  return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::getuid();
}

// The user's Trash folders at the top of a mount that pass the checks made before trashing
// there; none is made.
std::vector<fs::path> existingTopdirTrashes(const fs::path& topdir) {
  const std::string uid = std::to_string(::getuid());
  std::vector<fs::path> roots;
  const fs::path shared = topdir / ".Trash" / uid;
  if (isSharedTrash(topdir / ".Trash") && isUsersPrivateFolder(shared)) roots.push_back(shared);
  const fs::path own = topdir / (".Trash-" + uid);
  if (isUsersFolder(own)) roots.push_back(own);
  return roots;
}

}  // namespace

FreedesktopTrash::FreedesktopTrash(MountTops mountTops, std::shared_ptr<StorageJudge> judge)
    : mountTops_(std::move(mountTops)), calls_(judge ? std::move(judge) : StorageJudge::shared()) {}

std::vector<fs::path> FreedesktopTrash::mountedFileSystems() {
  std::vector<fs::path> tops;
  FILE* table = ::setmntent("/proc/self/mounts", "re");
  if (!table) return tops;
  mntent entry {};
  std::array<char, 4096> buffer{};
  while (::getmntent_r(table, &entry, buffer.data(), static_cast<int>(buffer.size()))) {
    tops.emplace_back(entry.mnt_dir);
  }
  ::endmntent(table);
  return tops;
}

bool FreedesktopTrash::empty() {
  const auto emptied = [this](const fs::path& root) {
    return calls_.run<bool>(root, [root](Failure&) { return emptyTrashFolder(root); })
        .value_or(false);
  };
  bool complete = emptied(paths::xdgDataHome() / "Trash");
  // A file system mounted at several places has one Trash folder at its top.
  using Identity = std::pair<dev_t, ino_t>;
  std::set<Identity> visited;
  for (const fs::path& topdir : mountTops_()) {
    const auto roots = calls_.run<std::vector<std::pair<fs::path, Identity>>>(
        topdir, [topdir](Failure&) {
          std::vector<std::pair<fs::path, Identity>> found;
          for (fs::path& root : existingTopdirTrashes(topdir)) {
            struct stat status {};
            if (::lstat(root.c_str(), &status) != 0) continue;
            found.emplace_back(std::move(root), Identity{status.st_dev, status.st_ino});
          }
          return found;
        });
    if (!roots) {
      complete = false;  // its storage is not answering: what its Trash holds stays
      continue;
    }
    for (const auto& [root, identity] : *roots) {
      if (visited.insert(identity).second) complete = emptied(root) && complete;
    }
  }
  return complete;
}

std::optional<fs::path> FreedesktopTrash::moveToTrash(const fs::path& item) {
  std::error_code error;
  const fs::path absolute = fs::absolute(item, error);
  if (error) return std::nullopt;
  return calls_
      .run<std::optional<fs::path>>(
          absolute,
          [absolute](Failure& failure) -> std::optional<fs::path> {
            const auto resolved = resolvedItem(absolute);
            struct stat status {};
            if (!resolved || resolved->filename().empty()) return std::nullopt;
            if (::lstat(resolved->c_str(), &status) != 0) {
              failure.note(*resolved, errno);
              return std::nullopt;
            }
            const auto trash = trashFor(*resolved, status.st_dev);
            if (!trash) return std::nullopt;
            return moveInto(*trash, *resolved);
          })
      .value_or(std::nullopt);
}

std::optional<fs::path> FreedesktopTrash::trashFolderAtTop(const fs::path& topdir) {
  return topdirTrashRoot(topdir);
}

void FreedesktopTrash::forget(const fs::path& trashedItem) {
  const fs::path files = trashedItem.parent_path();
  if (files.filename() != "files") return;
  const fs::path info =
      files.parent_path() / "info" / (trashedItem.filename().string() + std::string(kInfoSuffix));
  calls_.run<bool>(info, [info](Failure&) { return ::unlink(info.c_str()) == 0; });
}

}  // namespace mivora
