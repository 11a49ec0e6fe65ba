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
  // Events were lost (the system's queue overflowed): only a full re-crawl brings the index up
  // to date. A folder the system gives no watch for loses nothing: it is looked at by listing.
  bool overflowed = false;

  bool empty() const { return paths.empty() && !overflowed; }
  friend bool operator==(const FileEvents&, const FileEvents&) = default;
};

class WatchBudget;

// Who keeps the system's file watches when they run out: the file index's watcher keeps them
// first; the others give theirs back to it and look at their folders by listing them.
enum class WatchPrecedence { first, yields };

// How a file event source watches, and who it yields watches to.
struct FileEventOptions {
  // What is watched, in words for the failure log ("the file index").
  std::string watcherName = "the file index";
  WatchPrecedence precedence = WatchPrecedence::first;
  // The watches shared with the process's other sources; none: the process's own.
  std::shared_ptr<WatchBudget> budget;
  // Caps the watches this source places, as if the system had no more (tests).
  std::optional<std::size_t> maxWatches;
  // How often folders left unwatched are listed at least.
  std::chrono::milliseconds lookEvery{3000};
};

// The operating system's stream of changes below a set of folders, watched recursively. A
// folder the system refuses a watch for (its watches ran out) is looked at by listing it every
// few seconds instead, and watched once the system gives a watch again.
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
  // Any thread. Makes the current wait (or the next one) return at once.
  virtual void wake() = 0;

  using Options = FileEventOptions;


  // The system's source (inotify) over the roots and every folder below them that the filter
  // accepts, watched (or listed, past the watches) before this returns; nothing when the
  // system refuses an event stream.
  static std::unique_ptr<FileEventSource> open(const std::vector<std::string>& roots,
                                               FolderFilter shouldWatch, Options options = {});
};

}  // namespace mivora
