// slow-storage <mount folder> <milliseconds> <files> <first event start>
//   Mounts a folder (FUSE) that stands for a calendar folder on a share that answers slowly:
//   every look, listing, opening and read takes the given milliseconds. It holds <files>
//   one-event calendars, "event-<n>.ics", whose event "Shared <n>" starts at <first event start>
//   (an iCalendar UTC time, "20260320T090000Z") and lasts half an hour, and "locked.ics", a
//   calendar no one may open. Prints "mounted" once the folder is in place.
//
//   It ends on SIGTERM, SIGINT or SIGHUP, and when the program that started it ends; the
//   mount is taken away (lazily). Without a usable /dev/fuse it ends with status 77.
#define FUSE_USE_VERSION 312
#include <fuse.h>

#include "FuseFolderService.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

constexpr time_t kFileTime = 1704196800;  // 2024-01-02 12:00 UTC
using fusefolder::kNoFuseStatus;
constexpr const char* kLockedName = "locked.ics";

int delayMilliseconds = 0;
int files = 0;
std::string firstStart;

void answerSlowly() { std::this_thread::sleep_for(std::chrono::milliseconds(delayMilliseconds)); }

// The file number of "/event-<n>.ics"; -1 for anything else.
int numberOf(const char* path) {
  int number = -1;
  int consumed = 0;
  if (std::sscanf(path, "/event-%d.ics%n", &number, &consumed) != 1) return -1;
  if (path[consumed] != '\0' || number < 0 || number >= files) return -1;
  return number;
}

std::string calendarOf(int number) {
  const std::string n = std::to_string(number);
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//slow share//EN\r\nBEGIN:VEVENT\r\n"
         "UID:shared-" + n + "\r\nSUMMARY:Shared " + n + "\r\nDTSTART:" + firstStart +
         "\r\nDURATION:PT30M\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string contentsOf(const char* path) {
  if (std::strcmp(path, "/") == 0) return {};
  if (std::strcmp(path + 1, kLockedName) == 0) return calendarOf(files);
  const int number = numberOf(path);
  return number < 0 ? std::string() : calendarOf(number);
}

bool isListed(const char* path) {
  return numberOf(path) >= 0 || (path[0] == '/' && std::strcmp(path + 1, kLockedName) == 0);
}

int getAttributes(const char* path, struct stat* info, fuse_file_info*) {
  answerSlowly();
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
  info->st_size = static_cast<off_t>(contentsOf(path).size());
  return 0;
}

int listFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
  answerSlowly();
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  for (int number = 0; number < files; ++number) {
    fill(buffer, ("event-" + std::to_string(number) + ".ics").c_str(), nullptr, 0,
         static_cast<fuse_fill_dir_flags>(0));
  }
  fill(buffer, kLockedName, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int openFile(const char* path, fuse_file_info* file) {
  answerSlowly();
  if (!isListed(path)) return -ENOENT;
  if (std::strcmp(path + 1, kLockedName) == 0) return -EACCES;
  file->direct_io = 1;  // every read reaches this program, none is answered from a cache
  return 0;
}

int readFile(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
  answerSlowly();
  const std::string contents = contentsOf(path);
  if (offset >= static_cast<off_t>(contents.size())) return 0;
  const size_t count = std::min(size, contents.size() - static_cast<size_t>(offset));
  std::memcpy(buffer, contents.data() + offset, count);
  return static_cast<int>(count);
}

int noAttribute(const char*, const char*, char*, size_t) { return -ENODATA; }
int noAttributes(const char*, char*, size_t) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: slow-storage <mount folder> <milliseconds> <files> <first event start>\n");
    return 2;
  }
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    std::fprintf(stderr, "slow-storage: /dev/fuse is not usable here\n");
    return kNoFuseStatus;
  }
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  delayMilliseconds = std::atoi(argv[2]);
  files = std::atoi(argv[3]);
  firstStart = argv[4];

  fuse_operations operations{};
  operations.getattr = getAttributes;
  operations.readdir = listFolder;
  operations.open = openFile;
  operations.read = readFile;
  operations.getxattr = noAttribute;
  operations.listxattr = noAttributes;
  return fusefolder::serve("slow-storage", argv[1], operations);
}
