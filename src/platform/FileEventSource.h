#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

// What one wait on a file event source brought.
struct FileEvents {
  // Changed files and folders, absolute, in the order the system reported them, duplicates
  // kept. A folder that appeared (created or moved in) is followed by everything it already
  // holds, so files written into it before its watch existed are not missed.
  std::vector<std::string> paths;
  // Events were lost (the system's queue overflowed, or a folder could not be watched because
  // the watch limit was reached): only a full re-crawl brings the index up to date.
  bool overflowed = false;

  bool empty() const { return paths.empty() && !overflowed; }
  friend bool operator==(const FileEvents&, const FileEvents&) = default;
};

// The operating system's stream of changes below a set of folders, watched recursively.
class FileEventSource {
 public:
  // Whether a folder below the roots (absolute path) gets a watch of its own. Called on the
  // thread that opens the source and on the thread that waits.
  using FolderFilter = std::function<bool(const std::string& folderPath)>;

  virtual ~FileEventSource() = default;

  // The waiting thread only (one at a time). Returns as soon as events arrived, when the
  // timeout passed (nothing: wait forever) or after `stop()`; an empty result on timeout and
  // after stop.
  virtual FileEvents wait(std::optional<std::chrono::milliseconds> timeout) = 0;

  // Any thread. Makes the current wait and every later one return at once, empty.
  virtual void stop() = 0;

  // The system's source (inotify) over the roots and every folder below them that the filter
  // accepts, watched before this returns; nothing when the system refuses an event stream.
  // `maxWatches` caps the watches this source places (tests use tiny caps; the per-user
  // system limit applies in any case).
  static std::unique_ptr<FileEventSource> open(
      const std::vector<std::string>& roots, FolderFilter shouldWatch,
      std::optional<std::size_t> maxWatches = std::nullopt);
};

}  // namespace mivora
