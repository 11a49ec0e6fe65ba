#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace mivora {

// The worker's log: what the worker writes to its standard error, appended in chunks, each
// ending with a line feed. A file larger than `kMaxBytes` is moved to "<name>.1" (replacing the
// older backup) before the next append. Nothing here ever fails: a chunk that cannot be written
// is dropped. Any thread.
class VizaWorkerLog {
 public:
  static constexpr std::uint64_t kMaxBytes = 5242880;  // 5 MiB

  // Creates nothing on disk; the first append makes the folder (0700) and the file (0600).
  explicit VizaWorkerLog(std::filesystem::path file);
  ~VizaWorkerLog();
  VizaWorkerLog(const VizaWorkerLog&) = delete;
  VizaWorkerLog& operator=(const VizaWorkerLog&) = delete;

  // Appends `text`, adding a final line feed when it lacks one; empty text appends nothing.
  void append(std::string_view text);
  const std::filesystem::path& fileURL() const { return file_; }
  // The last `maxLines` pieces of the current file split at its line feeds (a final line feed
  // leaves an empty last piece), joined with line feeds; empty when the file is missing,
  // unreadable or not UTF-8. The backup is never read.
  std::string tail(int maxLines);

 private:
  bool ensureOpen();  // under mutex_
  void rotateIfNeeded();  // under mutex_
  void closeHandle();  // under mutex_

  const std::filesystem::path file_;
  std::mutex mutex_;
  int handle_ = -1;  // guarded by mutex_
};

}  // namespace mivora
