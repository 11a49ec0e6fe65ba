#include "platform/linux/LinuxFileEnumerator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace mivora {
namespace {

// No inode change time: a chmod, a rename or a new hard link moves it, so it tells nothing
// about when the file came.
constexpr unsigned kWantedValues = STATX_TYPE | STATX_MTIME | STATX_BTIME;
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

Date dateOf(const struct statx_timestamp& stamp) {
  return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(stamp.tv_sec) +
                                                         std::chrono::nanoseconds(stamp.tv_nsec)));
}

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

class LinuxWalk final : public FileEnumerator::Walk {
 public:
  LinuxWalk(DIR* root, const std::string& rootPath) {
    entry_.path = rootPath;
    while (!entry_.path.empty() && entry_.path.back() == '/') entry_.path.pop_back();
    folders_.push_back({root, entry_.path.size()});
  }
  ~LinuxWalk() override {
    for (const Folder& folder : folders_) ::closedir(folder.handle);
  }
  LinuxWalk(const LinuxWalk&) = delete;
  LinuxWalk& operator=(const LinuxWalk&) = delete;

  const FileEnumerator::Entry* next() override {
    if (enterPending_) enterLastEntry();
    while (!folders_.empty()) {
      Folder& folder = folders_.back();
      const dirent* listed = ::readdir(folder.handle);
      if (listed == nullptr) {  // the end, or a read error: either way this folder is done
        ::closedir(folder.handle);
        folders_.pop_back();
        continue;
      }
      const char* name = listed->d_name;
      if (name[0] == '.') continue;  // hidden, and "." and ".."
      entry_.path.resize(folder.pathLength);
      entry_.path += '/';
      entry_.path += name;
      entry_.values = valuesAt(::dirfd(folder.handle), name);
      lastName_ = name;
      enterPending_ = entry_.values ? entry_.values->isDirectory : listed->d_type == DT_DIR;
      return &entry_;
    }
    return nullptr;
  }

  void skipDescendants() override { enterPending_ = false; }

 private:
  struct Folder {
    DIR* handle;
    std::size_t pathLength;  // of the folder's own path within `entry_.path`
  };

  void enterLastEntry() {
    enterPending_ = false;
    const int parent = ::dirfd(folders_.back().handle);
    const int descriptor = ::openat(parent, lastName_.c_str(), kFolderOpenFlags);
    if (descriptor < 0) return;
    DIR* handle = ::fdopendir(descriptor);
    if (handle == nullptr) {
      ::close(descriptor);
      return;
    }
    folders_.push_back({handle, entry_.path.size()});
  }

  std::vector<Folder> folders_;
  FileEnumerator::Entry entry_;
  std::string lastName_;
  bool enterPending_ = false;
};

}  // namespace

std::unique_ptr<FileEnumerator::Walk> LinuxFileEnumerator::walk(const std::string& root) {
  const int descriptor = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return nullptr;
  DIR* handle = ::fdopendir(descriptor);
  if (handle == nullptr) {
    ::close(descriptor);
    return nullptr;
  }
  return std::make_unique<LinuxWalk>(handle, root);
}

std::optional<FileValues> LinuxFileEnumerator::values(std::string_view path) {
  const std::string terminated(path);
  return valuesAt(AT_FDCWD, terminated.c_str());
}

}  // namespace mivora
