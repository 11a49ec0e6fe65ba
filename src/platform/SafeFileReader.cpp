#include "platform/SafeFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace mivora {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

constexpr std::size_t kReadChunk = 64 * 1024;

// Reads until `limit` bytes or the end of the file. Nothing on a read error. The buffer
// starts at the file's reported size (plus one byte to see the end) and grows by chunks, so
// a generous limit costs nothing for a small file and a file that grew is still read.
std::optional<std::string> readUpTo(int fd, std::size_t limit, std::size_t expectedSize) {
  std::string bytes;
  std::size_t filled = 0;
  while (filled < limit) {
    if (filled == bytes.size()) {
      const std::size_t wanted = bytes.empty() ? expectedSize + 1 : bytes.size() + kReadChunk;
      bytes.resize(std::min(limit, std::max(wanted, filled + 1)));
    }
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

// As `readUpTo`, into storage that is not zero-filled first: the buffer of a large read is
// written once, by the read. It grows (by a copy) only when the file grew since it was sized.
std::optional<FileBytes> readUninitialisedUpTo(int fd, std::size_t limit, std::size_t expectedSize) {
  std::size_t capacity = std::min(limit, expectedSize + 1);
  LargeBytes storage = allocateLargeBytes(capacity);
  std::size_t filled = 0;
  while (filled < limit) {
    if (filled == capacity) {
      const std::size_t grown = std::min(limit, capacity + std::max(capacity, kReadChunk));
      LargeBytes larger = allocateLargeBytes(grown);
      std::memcpy(larger.get(), storage.get(), filled);
      storage = std::move(larger);
      capacity = grown;
    }
    const ssize_t got = ::read(fd, storage.get() + filled, capacity - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return FileBytes(std::move(storage), 0, filled);
}

}  // namespace

std::optional<std::string> readRegularFile(const std::filesystem::path& path,
                                           std::size_t maxBytes) {
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return readUpTo(file.get(), maxBytes, static_cast<std::size_t>(status.st_size));
}

std::optional<std::string> readWholeRegularFile(const std::filesystem::path& path,
                                                std::size_t maxBytes) {
  // One byte more than allowed tells a file that fits from one that was cut.
  auto bytes = readRegularFile(path, maxBytes + 1);
  if (!bytes || bytes->size() > maxBytes) return std::nullopt;
  return bytes;
}

std::optional<FileBytes> readLastLines(const std::filesystem::path& path,
                                       std::size_t maxBytes) {
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const auto size = static_cast<std::size_t>(status.st_size);
  if (size <= maxBytes) return readUninitialisedUpTo(file.get(), maxBytes, size);
  // One byte before the kept part tells whether its first line starts whole.
  const auto start = static_cast<off_t>(size - maxBytes - 1);
  if (::lseek(file.get(), start, SEEK_SET) != start) return std::nullopt;
  auto bytes = readUninitialisedUpTo(file.get(), maxBytes + 1, maxBytes + 1);
  if (!bytes) return std::nullopt;
  const std::string_view text = bytes->text();
  const std::size_t lineEnd = text.find('\n');
  return std::move(*bytes).withoutPrefix(lineEnd == std::string_view::npos ? text.size()
                                                                          : lineEnd + 1);
}

}  // namespace mivora
