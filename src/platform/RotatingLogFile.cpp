#include "platform/RotatingLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <string>

#include "platform/Paths.h"
#include "platform/PrivateFolder.h"

namespace mivora {
namespace {

std::string utcNow() {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts));
}

// One line, control characters made spaces, at most `limit` bytes.
std::string oneLine(std::string_view line, std::size_t limit) {
  std::string kept(line.substr(0, limit));
  for (char& c : kept) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return kept;
}

int openPrivately(const std::filesystem::path& file) {
  return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

RotatingLogFile::RotatingLogFile(std::filesystem::path file, std::size_t maxBytes)
    : file_(std::move(file)), maxBytes_(maxBytes) {}

std::filesystem::path RotatingLogFile::previousFile() const {
  return file_.string() + ".1";
}

std::filesystem::path RotatingLogFile::failureLogFile() {
  return paths::xdgStateHome() / "orvanta" / "failures.log";
}

void RotatingLogFile::append(std::string_view line) {
  const std::string record = utcNow() + " " + oneLine(line, kMaxLineBytes) + "\n";
  std::lock_guard lock(mutex_);
  const int fd = openForAppending(record.size());
  if (fd < 0) return;
  std::string_view left = record;
  while (!left.empty()) {
    const ssize_t written = ::write(fd, left.data(), left.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    left.remove_prefix(static_cast<std::size_t>(written));
  }
  ::close(fd);
}

// The log file, 0600, moved aside first when `adding` bytes would take it past the limit.
int RotatingLogFile::openForAppending(std::size_t adding) {
  const auto folder = file_.parent_path();
  if (createPrivateFolder(folder) || !isOwnPrivateFolder(folder)) return -1;
  int fd = openPrivately(file_);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  if ((status.st_mode & 0777) != 0600) ::fchmod(fd, 0600);
  if (status.st_size > 0 && static_cast<std::size_t>(status.st_size) + adding > maxBytes_) {
    ::close(fd);
    ::rename(file_.c_str(), previousFile().c_str());
    fd = openPrivately(file_);
  }
  return fd;
}

}  // namespace mivora
