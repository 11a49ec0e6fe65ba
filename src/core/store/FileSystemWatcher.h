#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/model/IndexPolicy.h"
#include "platform/FileEventSource.h"

namespace mivora {

// Reports which paths changed below a set of folders, in batches: the first change after a
// quiet period is delivered at once, later ones are gathered for the latency. It does not
// interpret the changes; its owner refreshes the index for the reported paths. Watching starts
// in the constructor and ends in the destructor; there is no other operation.
//
// Folders the crawl never enters get no watch of their own (hidden folders, the default
// excluded folder names, the policy's excluded folders); a change directly inside a watched
// folder is still reported for them.
class FileSystemWatcher {
 public:
  // Called on the watcher's own thread, one batch at a time, in delivery order. The callbacks
  // must not throw.
  using OnChange = std::function<void(const std::vector<std::string>& paths)>;
  // Called on the watcher's own thread when changes were lost; the owner re-crawls.
  using OnOverflow = std::function<void()>;
  // The steady time the latency is measured with; tests move it by hand. Called on the
  // watcher's own thread.
  using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

  // Watches `paths` (absolute folder paths) and everything below them that the policy lets the
  // crawl enter. The folders are listed before this returns. When the system refuses an event
  // stream the watcher stays silent: no error, no callback.
  FileSystemWatcher(const std::vector<std::string>& paths, double latencySeconds, OnChange onChange,
                    OnOverflow onOverflow = {},
                    const IndexPolicy& policy = IndexPolicy::defaultPolicy());

  // Watches through the given source (tests pass a fake, and may pass a clock of their own);
  // a null source gives a silent watcher.
  FileSystemWatcher(std::unique_ptr<FileEventSource> source, double latencySeconds,
                    OnChange onChange, OnOverflow onOverflow = {},
                    SteadyNow steadyNow = std::chrono::steady_clock::now);

  // Stops the source and joins the watcher's thread; a callback that is running finishes
  // first. Must not be called from the watcher's own callbacks.
  ~FileSystemWatcher();

  FileSystemWatcher(const FileSystemWatcher&) = delete;
  FileSystemWatcher& operator=(const FileSystemWatcher&) = delete;

  // False when the system refused an event stream.
  bool isWatching() const { return source_ != nullptr; }

  // Whether the crawl enters the folder, and so whether it gets a watch: its name is not hidden
  // and not a default excluded folder name, and the policy does not exclude it.
  static bool entersFolder(const std::string& folderPath, const IndexPolicy& policy);

 private:
  void run();
  void deliver(const std::vector<std::string>& paths, bool overflowed);

  std::unique_ptr<FileEventSource> source_;  // written only in the constructor
  std::chrono::steady_clock::duration latency_;
  OnChange onChange_;
  OnOverflow onOverflow_;
  SteadyNow steadyNow_;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

}  // namespace mivora
