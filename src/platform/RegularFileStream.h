#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>

namespace mivora {

// Reads a regular file of the user's piece by piece, for files too large to hold in memory.
// Opened as `readRegularFile` opens (SafeFileReader.h): a symbolic link in the last component
// is not followed, and a pipe or device is refused instead of blocking. The caller's thread.
class RegularFileStream {
 public:
  // The open file, or nothing when it cannot be opened or is not a regular file.
  static std::optional<RegularFileStream> open(const std::filesystem::path& path);

  RegularFileStream(RegularFileStream&& other) noexcept;
  RegularFileStream& operator=(RegularFileStream&& other) noexcept;
  RegularFileStream(const RegularFileStream&) = delete;
  RegularFileStream& operator=(const RegularFileStream&) = delete;
  ~RegularFileStream();

  // Fills as much of `buffer` as the file has left; the number of bytes read (fewer than the
  // buffer only at the end of the file, 0 there), or nothing when a read fails.
  std::optional<std::size_t> read(std::span<char> buffer);

 private:
  explicit RegularFileStream(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace mivora
