#include "platform/linux/LinuxFileEnumerator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/StorageJudge.h"
#include "platform/linux/OwnedFd.h"

namespace mivora {
namespace {

// No inode change time: a chmod, a rename or a new hard link moves it, so it tells nothing
// about when the file came.
constexpr unsigned kWantedValues = STATX_TYPE | STATX_MTIME | STATX_BTIME;
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
constexpr int kRootOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
constexpr std::size_t kListingBufferBytes = 32 * 1024;

Date dateOf(const struct statx_timestamp& stamp) {
  return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(stamp.tv_sec) +
                                                         std::chrono::nanoseconds(stamp.tv_nsec)));
}

// Nothing, with errno set, when the values cannot be read.
std::optional<FileValues> valuesAt(int folder, const char* path) {
  struct statx status {};
  if (::statx(folder, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kWantedValues, &status) != 0)
    return std::nullopt;
  FileValues values;
  values.isDirectory = S_ISDIR(status.stx_mode);
  values.isRegularFile = S_ISREG(status.stx_mode);
  if (status.stx_mask & STATX_MTIME) values.modified = dateOf(status.stx_mtime);
  if (status.stx_mask & STATX_BTIME) {
    values.created = dateOf(status.stx_btime);
    values.added = values.created;
  }
  return values;
}

struct Listed {
  std::string name;
  unsigned char type;  // d_type: DT_UNKNOWN where the file system does not say
  std::optional<FileValues> values;  // read with the listing; absent when they could not be
  int valuesError = 0;               // why they could not
  // A mount point: its values are those of another storage's root, read apart from the
  // listing, so a wait on that storage is charged to it and not to the folder's.
  bool mountPoint = false;
};

// The mount points of the mount table by the folder they lie in, read again once
// `kLife` old, so a share mounted or taken away during a long walk is seen.
class MountPointsByFolder {
 public:
  const std::set<std::string>* in(const std::string& folder) {
    const auto now = std::chrono::steady_clock::now();
    if (!readAt_ || now - *readAt_ > kLife) {
      byFolder_.clear();
      for (const std::string& point : StorageJudge::mountTable()) {
        const std::size_t slash = point.rfind('/');
        if (slash == std::string::npos || slash + 1 == point.size()) continue;  // "/"
        byFolder_[slash == 0 ? "/" : point.substr(0, slash)].insert(point.substr(slash + 1));
      }
      readAt_ = now;
    }
    const auto found = byFolder_.find(folder.empty() ? "/" : folder);
    return found == byFolder_.end() ? nullptr : &found->second;
  }

 private:
  static constexpr std::chrono::seconds kLife{2};
  std::map<std::string, std::set<std::string>> byFolder_;
  std::optional<std::chrono::steady_clock::time_point> readAt_;
};

// One folder opened, identified and listed, its entries' values read: the work done where a
// wait on the folder's storage can be abandoned. It owns all it touches, since it may run on
// after the walk has passed it over.
struct Listing {
  OwnedFd parent;    // a descriptor of its own of the folder to open it in; none for the root
  std::string name;  // within the parent, or the root's path
  std::function<int(int, const char*, int)> opener;
  std::set<std::string> mountPoints;  // the names in the folder that are mount points
  // What it found.
  OwnedFd descriptor;
  dev_t device = 0;
  ino_t inode = 0;
  bool identified = false;
  std::vector<Listed> entries;
  std::vector<int> errors;  // of the calls that failed

  void run() {
    const int opened = parent ? opener(parent.get(), name.c_str(), kFolderOpenFlags)
                              : ::open(name.c_str(), kRootOpenFlags);
    const int openError = errno;
    StorageJudge::callAnswered();
    parent.reset();  // the walk's window of open folders counts no copy past this point
    errno = openError;
    if (opened < 0) {
      errors.push_back(errno);
      return;
    }
    descriptor = OwnedFd(opened);
    struct stat status {};
    const bool statusRead = ::fstat(descriptor.get(), &status) == 0;
    StorageJudge::callAnswered();
    if (!statusRead) {
      errors.push_back(errno);
      return;
    }
    device = status.st_dev;
    inode = status.st_ino;
    identified = true;
    readEntries();
    for (Listed& listed : entries) {
      listed.mountPoint = mountPoints.contains(listed.name);
      if (listed.mountPoint) continue;
      listed.values = valuesAt(descriptor.get(), listed.name.c_str());
      if (!listed.values) listed.valuesError = errno;
      StorageJudge::callAnswered();
    }
  }

  // The folder's visible entries in the order the file system gives them. A read error ends
  // the listing with what was read so far.
  void readEntries() {
    std::vector<char> buffer(kListingBufferBytes);
    while (true) {
      const ssize_t size = ::getdents64(descriptor.get(), buffer.data(), buffer.size());
      if (size < 0) errors.push_back(errno);
      StorageJudge::callAnswered();
      if (size <= 0) return;
      for (ssize_t offset = 0; offset < size;) {
        const auto* listed = reinterpret_cast<const dirent64*>(buffer.data() + offset);
        offset += listed->d_reclen;
        if (listed->d_name[0] == '.') continue;  // hidden, and "." and ".."
        entries.push_back({listed->d_name, listed->d_type, std::nullopt, 0});
      }
    }
  }
};

// The folders of the walk's path opened again from the root, one name at a time, where a wait
// on their storage can be abandoned; like a listing it owns all it touches.
struct Reopening {
  OwnedFd root;  // a descriptor of its own of the walk's root
  std::vector<std::string> names;  // of the folders at levels 1, 2, ...
  std::vector<std::pair<dev_t, ino_t>> identities;  // as listed, level by level
  std::size_t windowStart = 1;  // the shallowest level whose descriptor is kept
  std::function<int(int, const char*, int)> opener;
  // What it found: the descriptors from `windowStart` to the deepest level reached, and that
  // level's successor (`names.size() + 1` when every folder was opened and is the one listed).
  std::vector<OwnedFd> window;
  std::size_t failedLevel = 0;
  std::vector<int> errors;  // of the calls that failed

  void run() {
    const std::size_t deepest = names.size();
    failedLevel = deepest + 1;
    OwnedFd passing;  // a folder above the window, open only to reach the next one
    for (std::size_t level = 1; level <= deepest; ++level) {
      int parent = passing.get();
      if (level == 1)
        parent = root.get();
      else if (level - 1 >= windowStart)
        parent = window.back().get();
      OwnedFd descriptor(opener(parent, names[level - 1].c_str(), kFolderOpenFlags));
      if (!descriptor) errors.push_back(errno);
      StorageJudge::callAnswered();
      if (!descriptor || !isListedFolder(descriptor, identities[level - 1])) {
        failedLevel = level;
        break;
      }
      if (level >= windowStart)
        window.push_back(std::move(descriptor));
      else
        passing = std::move(descriptor);
    }
    root.reset();
    passing.reset();
  }

  bool isListedFolder(const OwnedFd& descriptor, std::pair<dev_t, ino_t> identity) {
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) {
      errors.push_back(errno);
      return false;
    }
    return status.st_dev == identity.first && status.st_ino == identity.second;
  }
};

// One folder on the walk's path from the root to the entry it handed out last.
struct Folder {
  std::string name;  // within its parent; empty for the root
  std::size_t pathLength = 0;  // of the folder's own path within the entry path
  OwnedFd descriptor;          // closed while the folder is outside the open window
  dev_t device = 0;            // with `inode`: recognises the folder when it is opened again
  ino_t inode = 0;
  std::vector<Listed> entries;  // its visible entries, read when the walk entered it
  std::size_t next = 0;         // the entry the walk hands out next
};

class LinuxWalk final : public FileEnumerator::Walk {
 public:
  LinuxWalk(LinuxFileEnumerator::FolderOpener opener, std::shared_ptr<StorageJudge> judge,
            const std::string& rootPath)
      : opener_(std::move(opener)), judge_(std::move(judge)) {
    entry_.path = rootPath;
    while (!entry_.path.empty() && entry_.path.back() == '/') entry_.path.pop_back();
  }
  LinuxWalk(const LinuxWalk&) = delete;
  LinuxWalk& operator=(const LinuxWalk&) = delete;

  // Lists the root; false when it cannot be opened as a folder, for a cause other than want of
  // resources (an incomplete walk) or its storage not answering (a walk that passed it over).
  bool start(const std::string& rootPath) {
    const std::shared_ptr<Listing> listing = list(OwnedFd(), rootPath, entry_.path);
    if (!listing) return true;
    if (!listing->identified) {
      return static_cast<bool>(listing->descriptor) ||
             (!listing->errors.empty() &&
              LinuxFileEnumerator::isResourceShortage(listing->errors.front()));
    }
    Folder folder;
    folder.pathLength = entry_.path.size();
    take(*listing, folder);
    folders_.push_back(std::move(folder));
    return true;
  }

  const FileEnumerator::Entry* next() override {
    if (enterPending_) enterLastEntry();
    while (!folders_.empty()) {
      if (folders_.back().next == folders_.back().entries.size()) {
        leaveFolder();
        continue;
      }
      if (!folders_.back().descriptor && !reopenDeepestFolder()) continue;
      Folder& folder = folders_.back();
      Listed& listed = folder.entries[folder.next++];
      entry_.path.resize(folder.pathLength);
      entry_.path += '/';
      entry_.path += listed.name;
      if (listed.mountPoint && !readMountPointValues(folder, listed)) {
        // Its storage does not answer: passed over, and neither read nor entered.
        waiting_.push_back(entry_.path);
        entry_.values.reset();
        enterPending_ = false;
        return &entry_;
      }
      entry_.values = listed.values;
      if (!entry_.values) noteFailure(listed.valuesError);
      enterPending_ = entry_.values ? entry_.values->isDirectory : listed.type == DT_DIR;
      return &entry_;
    }
    return nullptr;
  }

  void skipDescendants() override { enterPending_ = false; }

  bool incomplete() const override { return incomplete_; }

  std::vector<std::string> takeWaitingFolders() override { return std::exchange(waiting_, {}); }

 private:
  // Opens and lists the folder `name` in `parent` (the root's path without one) where a wait
  // on its storage can be abandoned; nothing when its storage did not answer: the folder at
  // `path` is then passed over, and told by `takeWaitingFolders`.
  std::shared_ptr<Listing> list(OwnedFd parent, const std::string& name, const std::string& path) {
    auto listing = std::make_shared<Listing>();
    listing->parent = std::move(parent);
    listing->name = name;
    listing->opener = opener_;
    if (const std::set<std::string>* points = mountPoints_.in(path)) listing->mountPoints = *points;
    if (judge_->attempt(path, [listing] { listing->run(); }) == StorageJudge::Answer::waits) {
      waiting_.push_back(path);
      return nullptr;
    }
    if (failedStorage(*listing, path)) {
      waiting_.push_back(path);
      return nullptr;
    }
    for (const int error : listing->errors) noteFailure(error);
    return listing;
  }

  // Whether the listing met its storage failing (a share whose server fails every call, or has
  // gone): the folder is then passed over as one whose storage waits, and keeps what the index
  // held. A mount that fails is told to the judge, which passes it over as a whole: an error
  // that tells the storage cannot be reached, or an input-output error on the mount's own root
  // (deeper down, one may be a single damaged folder of a disk that otherwise answers). An
  // entry that is a mount point whose values failed so is its own mount's root: passed over
  // alone, its mount told to the judge.
  bool failedStorage(Listing& listing, const std::string& path) {
    for (const int error : listing.errors) {
      if (!StorageJudge::isStorageFailure(error)) continue;
      if (error != EIO || StorageJudge::storageOf(path) == path) judge_->noteFailed(path, error);
      return true;
    }
    std::erase_if(listing.entries, [&](const Listed& listed) {
      if (listed.values || !StorageJudge::isStorageFailure(listed.valuesError)) return false;
      const std::string entryPath = path + '/' + listed.name;
      if (StorageJudge::storageOf(entryPath) != entryPath) return false;
      judge_->noteFailed(entryPath, listed.valuesError);
      waiting_.push_back(entryPath);
      return true;
    });
    return false;
  }

  // The folder's identity, listing and descriptor, from its listing.
  static void take(Listing& listing, Folder& folder) {
    folder.device = listing.device;
    folder.inode = listing.inode;
    folder.entries = std::move(listing.entries);
    folder.descriptor = std::move(listing.descriptor);
  }

  void noteFailure(int error) {
    if (LinuxFileEnumerator::isResourceShortage(error)) incomplete_ = true;
  }

  // The values of a mount point in the open `folder`, read where the wait is charged to the
  // storage mounted there (the mount point's path is that storage's); false when it does not
  // answer.
  bool readMountPointValues(const Folder& folder, Listed& listed) {
    OwnedFd folderCopy(::fcntl(folder.descriptor.get(), F_DUPFD_CLOEXEC, 0));
    if (!folderCopy) {
      noteFailure(errno);
      return true;  // no values, for want of a descriptor
    }
    struct Read {
      OwnedFd folder;
      std::string name;
      std::optional<FileValues> values;
      int error = 0;
    };
    auto read = std::make_shared<Read>(Read{std::move(folderCopy), listed.name, {}, 0});
    const auto work = [read] {
      read->values = valuesAt(read->folder.get(), read->name.c_str());
      if (!read->values) read->error = errno;
      read->folder.reset();
    };
    if (judge_->attempt(entry_.path, work) == StorageJudge::Answer::waits) return false;
    listed.values = read->values;
    listed.valuesError = read->error;
    listed.mountPoint = false;  // read: handed out as any entry from now on
    return true;
  }

  void enterLastEntry() {
    enterPending_ = false;
    const Folder& parent = folders_.back();  // open: it listed the entry just handed out
    Folder folder;
    folder.name = parent.entries[parent.next - 1].name;
    folder.pathLength = entry_.path.size();
    OwnedFd parentCopy(::fcntl(parent.descriptor.get(), F_DUPFD_CLOEXEC, 0));
    if (!parentCopy) {
      noteFailure(errno);
      return;
    }
    const std::shared_ptr<Listing> listing = list(std::move(parentCopy), folder.name, entry_.path);
    if (!listing || !listing->identified) return;
    take(*listing, folder);
    folders_.push_back(std::move(folder));
    if (openCount() > LinuxFileEnumerator::kOpenFolders) {
      folders_[firstOpen_].descriptor.reset();
      ++firstOpen_;
    }
  }

  void leaveFolder() {
    folders_.pop_back();
    firstOpen_ = std::max<std::size_t>(1, std::min(firstOpen_, folders_.size()));
  }

  // The root and the folders from `firstOpen_` down are open.
  std::size_t openCount() const { return 1 + folders_.size() - firstOpen_; }

  // Opens the deepest folder again, one name at a time from the root, keeping the deepest of
  // those it passes open as the new window, where a wait on their storage can be abandoned. A
  // folder that cannot be opened, or is no longer the one listed (renamed, replaced), is left
  // with everything below it: false then. So is, when their storage does not answer, the
  // shallowest folder on it with everything below (told by `takeWaitingFolders`).
  bool reopenDeepestFolder() {
    const std::size_t deepest = folders_.size() - 1;
    constexpr std::size_t kWindow = LinuxFileEnumerator::kOpenFolders - 1;  // beside the root
    const std::size_t windowStart = deepest + 1 > kWindow ? deepest + 1 - kWindow : 1;
    auto reopening = std::make_shared<Reopening>();
    reopening->root = OwnedFd(::fcntl(folders_[0].descriptor.get(), F_DUPFD_CLOEXEC, 0));
    if (!reopening->root) {
      noteFailure(errno);
      folders_.resize(1);
      firstOpen_ = 1;
      return false;
    }
    for (std::size_t level = 1; level <= deepest; ++level) {
      reopening->names.push_back(folders_[level].name);
      reopening->identities.emplace_back(folders_[level].device, folders_[level].inode);
    }
    reopening->windowStart = windowStart;
    reopening->opener = opener_;
    if (judge_->attempt(folderPath(deepest), [reopening] { reopening->run(); }) ==
        StorageJudge::Answer::waits) {
      passOverWaitingFolders();
      return false;
    }
    for (const int error : reopening->errors) noteFailure(error);
    const std::size_t reached = reopening->failedLevel;  // deepest + 1 when all were opened
    for (std::size_t at = 0; at < reopening->window.size(); ++at)
      folders_[windowStart + at].descriptor = std::move(reopening->window[at]);
    if (reached <= deepest) {
      folders_.resize(reached);  // the folders above it that were opened again stay open
      firstOpen_ = std::max<std::size_t>(1, std::min(windowStart, reached));
      return false;
    }
    firstOpen_ = windowStart;
    return true;
  }

  // The path of the folder at `level` of the walk's path (0: the root).
  std::string folderPath(std::size_t level) const {
    return entry_.path.substr(0, folders_[level].pathLength);
  }

  // The folders of the walk's path that lie on storage judged waiting are left, the shallowest
  // of them passed over with everything below; the folders above it are opened again when the
  // walk comes back to them.
  void passOverWaitingFolders() {
    std::size_t level = 0;
    while (level < folders_.size() && !judge_->waits(folderPath(level))) ++level;
    if (level == folders_.size()) level = folders_.size() - 1;  // it answered meanwhile
    waiting_.push_back(folderPath(level));
    folders_.resize(level);
    for (std::size_t above = 1; above < folders_.size(); ++above) folders_[above].descriptor.reset();
    firstOpen_ = std::max<std::size_t>(1, folders_.size());
  }

  LinuxFileEnumerator::FolderOpener opener_;
  std::shared_ptr<StorageJudge> judge_;
  std::vector<std::string> waiting_;  // folders passed over, not yet told
  MountPointsByFolder mountPoints_;
  std::vector<Folder> folders_;
  std::size_t firstOpen_ = 1;  // the shallowest open folder below the root
  FileEnumerator::Entry entry_;
  bool enterPending_ = false;
  bool incomplete_ = false;
};

int openAt(int parent, const char* name, int flags) { return ::openat(parent, name, flags); }

}  // namespace

LinuxFileEnumerator::LinuxFileEnumerator(std::shared_ptr<StorageJudge> judge)
    : opener_(openAt), judge_(judge ? std::move(judge) : StorageJudge::shared()) {}

LinuxFileEnumerator::LinuxFileEnumerator(FolderOpener opener)
    : opener_(std::move(opener)), judge_(StorageJudge::shared()) {}

bool LinuxFileEnumerator::isResourceShortage(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM;
}

std::unique_ptr<FileEnumerator::Walk> LinuxFileEnumerator::walk(const std::string& root) {
  auto walk = std::make_unique<LinuxWalk>(opener_, judge_, root);
  if (!walk->start(root)) return nullptr;
  return walk;
}

std::optional<FileValues> LinuxFileEnumerator::values(std::string_view path) {
  const std::string terminated(path);
  return valuesAt(AT_FDCWD, terminated.c_str());
}

}  // namespace mivora
