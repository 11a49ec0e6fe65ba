// hung-storage <mount folder> [--cached] <file name>...
//   Mounts a folder (FUSE) that stands for storage that stopped answering, as a network mount
//   gone away after a suspend does: it lists the named files (regular, 256 KiB each, dated
//   2024-01-02) and tells their size and dates at once, opens them, but never answers a read
//   of their contents. Prints "mounted" once the folder is in place. Reads reach it directly;
//   with --cached they go through the kernel's page cache, as on sshfs: the first reader of a
//   file then waits where a kill ends it, but a later opening of the file waits for the page
//   that read locked, where no signal reaches it.
//
// hung-storage <mount folder> --mirror <folder> --while <flag file> [--attributes]
//              [--stall-at <relative path>] <relative path>...
//   Mounts a folder that shows the files and folders of another, as they are there (their
//   names, sizes, dates and contents), where files and empty folders can be deleted, and
//   stands for storage that stops answering while the flag file exists: then the listing of
//   each folder named (its path below the mount), and every read or deletion of a file named,
//   waits, and answers once the flag file is gone. What lies below a folder named waits with
//   it; "." names the whole mount, its root too. With --attributes, so do asking for the
//   attributes of what is named (as resolving a path through it does), its extended attributes
//   (otherwise those of the file shown) and opening it: a
//   server gone away as a whole (a hard NFS or sshfs mount). With --stall-at, the flag file is made when the folder given is first listed, as
//   a server that goes away while a crawl is in it, and folders list their names in byte order.
//
// hung-storage <mount folder> --mirror <folder> --while <flag file> --errs <EIO|ENOTCONN>
//              <relative path>...
//   The same, for storage that fails rather than waits: while the flag file exists, every call
//   on what is named (its listing, attributes, opening, reading) fails at once with that error,
//   as a share whose server fails every call (EIO) or has gone (ENOTCONN, a dropped sshfs).
//
// hung-storage <mount folder> --mirror <folder> --while <flag file> --slow <milliseconds>
//   The same, for storage that answers slowly (a share over a slow link): every call on the
//   mount (attributes, listing, opening, reading) takes the given milliseconds, flag or not,
//   and the kernel keeps none of its answers: every look at a path asks the share again.
//
//   It ends on SIGTERM, SIGINT or SIGHUP, and when the program that started it ends: the mount
//   is taken away (lazily) and, as the device closes, every read still waiting on it fails at
//   once, so no process is left stuck on it. Without a usable /dev/fuse it ends with status 77.
#define FUSE_USE_VERSION 312
#include <fuse.h>

#include "FuseFolderService.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr off_t kFileBytes = 256 * 1024;
constexpr time_t kFileTime = 1704196800;  // 2024-01-02 12:00 UTC
using fusefolder::kNoFuseStatus;

std::vector<std::string> names;

// The mirror: the folder shown, the flag file, and the paths that wait while it exists.
std::string mirrored;
std::string flag;
bool attributesWait = false;
int failure = 0;  // the error every call named fails with while flagged; 0: they wait
bool cached = false;  // the hung files' reads go through the page cache
std::string stallAt;  // "/" and the path below the mount
std::atomic<bool> stalled{false};
int slowMilliseconds = 0;  // every call takes this long

void answerSlowly() {
  if (slowMilliseconds > 0) usleep(static_cast<useconds_t>(slowMilliseconds) * 1000);
}

bool flagged() { return access(flag.c_str(), F_OK) == 0; }

// Whether the path (below the mount, with its leading "/") waits while the flag is there.
bool waits(const char* path) {
  const std::string_view relative = path + 1;
  for (const std::string& name : names) {
    if (name == ".") return true;
    const bool below = relative.starts_with(name) && relative.size() > name.size() &&
                       relative[name.size()] == '/';
    if (relative == name || below) return true;
  }
  return false;
}

// 0 once the path answers; the error it fails with while the flag is there, when it fails.
int waitWhileFlagged(const char* path) {
  if (!waits(path)) return 0;
  if (failure != 0) return flagged() ? -failure : 0;
  while (flagged()) usleep(20 * 1000);
  return 0;
}

std::string mirrorOf(const char* path) { return mirrored + path; }

// A slow share keeps nothing in the kernel's caches: every look at a path asks it again.
void* startSlowly(fuse_conn_info*, fuse_config* config) {
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  return nullptr;
}

int mirrorAttributes(const char* path, struct stat* info, fuse_file_info*) {
  answerSlowly();
  if (attributesWait || failure != 0) {
    if (const int failed = waitWhileFlagged(path)) return failed;
  }
  if (lstat(mirrorOf(path).c_str(), info) != 0) return -errno;
  return 0;
}

int mirrorListing(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                  fuse_readdir_flags) {
  answerSlowly();
  if (!stallAt.empty() && stallAt == path && !stalled.exchange(true)) {
    if (FILE* made = std::fopen(flag.c_str(), "w")) std::fclose(made);
  }
  if (const int failed = waitWhileFlagged(path)) return failed;
  DIR* folder = opendir(mirrorOf(path).c_str());
  if (folder == nullptr) return -errno;
  std::vector<std::string> entries;
  while (const dirent* entry = readdir(folder)) entries.emplace_back(entry->d_name);
  closedir(folder);
  // A server that goes away mid-crawl lists in byte order, so the crawl meets what it holds
  // in the same order on every file system.
  if (!stallAt.empty()) std::sort(entries.begin(), entries.end());
  for (const std::string& entry : entries)
    fill(buffer, entry.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int mirrorOpenFolder(const char* path, fuse_file_info*) {
  answerSlowly();
  if (attributesWait) waitWhileFlagged(path);
  return 0;
}

int mirrorOpen(const char* path, fuse_file_info* file) {
  answerSlowly();
  if (attributesWait || failure != 0) {
    if (const int failed = waitWhileFlagged(path)) return failed;
  }
  const int descriptor = open(mirrorOf(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return -errno;
  file->fh = static_cast<uint64_t>(descriptor);
  file->direct_io = 1;  // every read reaches this program, none is answered from a cache
  return 0;
}

int mirrorRead(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  answerSlowly();
  if (const int failed = waitWhileFlagged(path)) return failed;
  const ssize_t read = pread(static_cast<int>(file->fh), buffer, size, offset);
  return read < 0 ? -errno : static_cast<int>(read);
}

// A file or an empty folder deleted on the share, as its server would delete it.
int mirrorRemove(const char* path) {
  answerSlowly();
  if (const int failed = waitWhileFlagged(path)) return failed;
  return unlink(mirrorOf(path).c_str()) == 0 ? 0 : -errno;
}

int mirrorRemoveFolder(const char* path) {
  answerSlowly();
  if (const int failed = waitWhileFlagged(path)) return failed;
  return rmdir(mirrorOf(path).c_str()) == 0 ? 0 : -errno;
}

int mirrorRelease(const char*, fuse_file_info* file) {
  close(static_cast<int>(file->fh));
  return 0;
}

bool isListed(const char* path) {
  if (path[0] != '/') return false;
  for (const std::string& name : names) {
    if (name == path + 1) return true;
  }
  return false;
}

int getAttributes(const char* path, struct stat* info, fuse_file_info*) {
  std::memset(info, 0, sizeof *info);
  info->st_mtime = info->st_ctime = info->st_atime = kFileTime;
  info->st_uid = getuid();
  info->st_gid = getgid();
  if (std::strcmp(path, "/") == 0) {
    info->st_mode = S_IFDIR | 0755;
    info->st_nlink = 2;
    return 0;
  }
  if (!isListed(path)) return -ENOENT;
  info->st_mode = S_IFREG | 0644;
  info->st_nlink = 1;
  info->st_size = kFileBytes;
  return 0;
}

int listFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  for (const std::string& name : names) {
    fill(buffer, name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  return 0;
}

int openFile(const char* path, fuse_file_info* file) {
  if (!isListed(path)) return -ENOENT;
  file->direct_io = cached ? 0 : 1;  // or every read reaches this program
  return 0;
}

// The storage that stopped answering: the read waits until the program ends.
int readNever(const char*, char*, size_t, off_t, fuse_file_info*) {
  for (;;) pause();
}

// Extended attributes are not kept: asked for, they are refused at once.
int noAttribute(const char*, const char*, char*, size_t) { return -ENODATA; }
int noAttributes(const char*, char*, size_t) { return 0; }

// The mirror's extended attributes are those of what it shows; asking for one waits, or fails,
// as asking for the other attributes does.
int mirrorExtendedAttribute(const char* path, const char* name, char* value, size_t size) {
  answerSlowly();
  if (attributesWait || failure != 0) {
    if (const int failed = waitWhileFlagged(path)) return failed;
  }
  const ssize_t length = lgetxattr(mirrorOf(path).c_str(), name, value, size);
  return length < 0 ? -errno : static_cast<int>(length);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: hung-storage <mount folder> [--cached] <file name>...\n"
                         "       hung-storage <mount folder> --mirror <folder> --while <flag> "
                         "[--attributes | --errs EIO|ENOTCONN] [--stall-at <relative path>] "
                         "[--slow <milliseconds>] "
                         "<relative path>...\n");
    return 2;
  }
  const bool mirror = std::string(argv[2]) == "--mirror";
  if (mirror && (argc < 6 || std::string(argv[4]) != "--while")) {
    std::fprintf(stderr, "hung-storage: --mirror <folder> --while <flag file>\n");
    return 2;
  }
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    std::fprintf(stderr, "hung-storage: /dev/fuse is not usable here\n");
    return kNoFuseStatus;
  }
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (mirror) {
    mirrored = argv[3];
    flag = argv[5];
    attributesWait = argc > 6 && std::string(argv[6]) == "--attributes";
    if (argc > 7 && std::string(argv[6]) == "--errs") {
      const std::string error = argv[7];
      failure = error == "EIO" ? EIO : error == "ENOTCONN" ? ENOTCONN : 0;
      if (failure == 0) {
        std::fprintf(stderr, "hung-storage: --errs EIO or --errs ENOTCONN\n");
        return 2;
      }
    }
  }
  cached = !mirror && std::string(argv[2]) == "--cached";
  int firstName = !mirror ? (cached ? 3 : 2) : attributesWait ? 7 : failure != 0 ? 8 : 6;
  if (mirror && firstName + 1 < argc && std::string(argv[firstName]) == "--stall-at") {
    stallAt = "/" + std::string(argv[firstName + 1]);
    firstName += 2;
  }
  if (mirror && firstName + 1 < argc && std::string(argv[firstName]) == "--slow") {
    slowMilliseconds = std::atoi(argv[firstName + 1]);
    firstName += 2;
  }
  for (int at = firstName; at < argc; ++at) names.emplace_back(argv[at]);

  fuse_operations operations{};
  operations.getattr = getAttributes;
  operations.readdir = listFolder;
  operations.open = openFile;
  operations.read = readNever;
  if (mirror) {
    operations.getattr = mirrorAttributes;
    operations.readdir = mirrorListing;
    operations.open = mirrorOpen;
    operations.read = mirrorRead;
    operations.release = mirrorRelease;
    operations.opendir = mirrorOpenFolder;
    operations.unlink = mirrorRemove;
    operations.rmdir = mirrorRemoveFolder;
    if (slowMilliseconds > 0) operations.init = startSlowly;
  }
  operations.getxattr = mirror ? mirrorExtendedAttribute : noAttribute;
  operations.listxattr = noAttributes;
  return fusefolder::serve("hung-storage", argv[1], operations);
}
