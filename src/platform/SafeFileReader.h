#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/LargeMemory.h"

namespace mivora {

// Reading files that a user's folders hold but the program did not write: project documents,
// manifests, git configuration, files being indexed. The file is opened without following a
// symbolic link in its last component and without blocking, and is read only when the opened
// descriptor is a regular file, so a link into another folder is not followed and a FIFO or a
// device cannot hang the reader. Any thread.

// At most the first `maxBytes` bytes of the regular file at `path`; nothing when it cannot be
// opened, is a symbolic link, is not a regular file, or a read fails. An empty file gives "".
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

// The whole regular file at `path`, or nothing when `readRegularFile` gives nothing or the file
// holds more than `maxBytes` bytes (a cut-off manifest would be read wrongly).
std::optional<std::string> readWholeRegularFile(const std::filesystem::path& path,
                                                std::size_t maxBytes);

// Bytes read from a file into storage that nothing filled before (a read of 64 MiB writes its
// memory once), and the part of them that counts. Moves, never copies.
class FileBytes {
 public:
  FileBytes(LargeBytes storage, std::size_t begin, std::size_t size)
      : storage_(std::move(storage)), begin_(begin), size_(size) {}

  std::string_view text() const { return {storage_.get() + begin_, size_}; }
  // The same storage, its text without its first `count` bytes.
  FileBytes withoutPrefix(std::size_t count) && {
    return {std::move(storage_), begin_ + count, size_ - count};
  }

 private:
  LargeBytes storage_;
  std::size_t begin_;
  std::size_t size_;
};

// The last whole lines of the regular file at `path` that fit in `maxBytes`. Unlike the readers
// above it follows symbolic links (dotfile managers link the files of the home folder), yet opens
// without blocking and reads only a regular file. When the file is larger, the line cut at the
// start is dropped. Nothing when it cannot be opened, is not a regular file, or a read fails.
std::optional<FileBytes> readLastLines(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace mivora
