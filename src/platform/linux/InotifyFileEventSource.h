#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/FileEventSource.h"

namespace mivora {

// File events through inotify, one watch per folder the filter accepts. A folder that is
// created or moved in gets its watch first and is listed afterwards, and what it already holds
// is reported, so a file written into a new folder before its watch existed is not lost. A
// folder moved inside the watched tree keeps its watches, its descendants' paths rewritten.
//
// Threads: `open` fills the watch tables; after it returns only the waiting thread touches them.
class InotifyFileEventSource final : public FileEventSource {
 public:
  // Nothing when inotify or the stop signal cannot be created.
  static std::unique_ptr<InotifyFileEventSource> open(const std::vector<std::string>& roots,
                                                      FolderFilter shouldWatch,
                                                      std::optional<std::size_t> maxWatches);
  ~InotifyFileEventSource() override;

  FileEvents wait(std::optional<std::chrono::milliseconds> timeout) override;
  void stop() override;

  // The folders watched now, sorted (the waiting thread, or tests between waits).
  std::vector<std::string> watchedFolders() const;

 private:
  InotifyFileEventSource(int inotifyFd, int stopFd, FolderFilter shouldWatch,
                         std::size_t maxWatches);

  void watchTree(const std::string& folder, bool reportContents, FileEvents& out);
  // A folder's entries (path, and whether it is a folder, not a link to one); none when its
  // storage does not answer.
  static std::vector<std::pair<std::string, bool>> listing(const std::string& folder);
  // A root given as a symbolic link is followed; nothing below the roots is.
  std::optional<int> watchFolder(const std::string& folder, FileEvents& out,
                                 bool followLink = false);
  void readEvents(FileEvents& out);
  void handleEvent(int wd, std::uint32_t mask, std::uint32_t cookie, const std::string& name,
                   FileEvents& out);
  void folderArrived(const std::string& path, std::uint32_t cookie, FileEvents& out);
  void forgetWatch(int wd);
  void rewritePaths(const std::string& from, const std::string& to);
  void unwatchTree(const std::string& folder);

  const int inotifyFd_;
  const int stopFd_;  // eventfd; readable once `stop()` was called
  const FolderFilter shouldWatch_;
  const std::size_t maxWatches_;
  std::unordered_map<int, std::string> pathOfWatch_;
  std::map<std::string, int> watchOfPath_;  // sorted, so a folder's descendants form one range
  std::unordered_set<int> rootWatches_;
  // Folders moved away in the batch being read, by move cookie, until their arrival is seen.
  std::unordered_map<std::uint32_t, std::string> movedAway_;
  bool overflowPending_ = false;  // the watch limit was met while opening
};

}  // namespace mivora
