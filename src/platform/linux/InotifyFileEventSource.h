#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/FileEventSource.h"
#include "platform/linux/FolderListing.h"
#include "platform/linux/WatchBudget.h"

namespace mivora {

// File events through inotify, one watch per folder the filter accepts. A folder that is
// created or moved in gets its watch first and is listed afterwards, and what it already holds
// is reported, so a file written into a new folder before its watch existed is not lost. A
// folder moved inside the watched tree keeps its watches, its descendants' paths rewritten.
//
// A folder the system gives no watch for (the user's watches ran out, or the budget leaves them
// to a source of the first precedence) is listed every few seconds instead, and what came,
// went or changed in it is reported; at each look the source tries to watch such folders again,
// parents first. A look costs at most a tenth of the time between looks: the looks space out
// when many folders are left unwatched.
//
// Threads: `open` fills the watch tables; after it returns only the waiting thread touches them.
class InotifyFileEventSource final : public FileEventSource {
 public:
  // Nothing when inotify or the stop signal cannot be created.
  static std::unique_ptr<InotifyFileEventSource> open(const std::vector<std::string>& roots,
                                                      FolderFilter shouldWatch, Options options);
  ~InotifyFileEventSource() override;

  FileEvents wait(std::optional<std::chrono::milliseconds> timeout) override;
  void stop() override;
  void wake() override;

  // The folders watched now, sorted (the waiting thread, or tests between waits).
  std::vector<std::string> watchedFolders() const;
  // The folders looked at by listing now, sorted (the same).
  std::vector<std::string> listedFolders() const;
  // How many watches the source holds now (any thread).
  std::size_t watchesHeld() const { return share_->held(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Signal;  // an eventfd that the budget may still hold after the source ends
  // The inotify descriptor, closed once neither the source nor work left waiting on storage
  // holds it, so such work never adds a watch to a descriptor that reused its number.
  struct Descriptor;

  InotifyFileEventSource(int inotifyFd, int stopFd, std::shared_ptr<Signal> wakeSignal,
                         FolderFilter shouldWatch, Options options);

  // A folder watched, listed instead (the system gave no watch), or neither (gone, no access).
  enum class Outcome { watched, listed, none };
  void watchTree(const std::string& folder, bool reportContents, FileEvents& out);
  // A root given as a symbolic link is followed; nothing below the roots is.
  Outcome watchFolder(const std::string& folder, FileEvents& out, bool followLink = false);
  // errno tells why when there is none (EIO: the folder's storage does not answer).
  std::optional<int> addWatch(const std::string& folder, bool followLink);
  // A folder's entries (path, and whether it is a folder, not a link to one); none when its
  // storage does not answer.
  static std::vector<std::pair<std::string, bool>> listing(const std::string& folder);
  // A look at a folder without a watch, read where a wait can be abandoned: its listing, none
  // when it cannot be listed (gone, no access), or `waits` when its storage does not answer.
  struct Look {
    std::optional<FolderListing> listing;
    bool waits = false;
  };
  static Look lookAt(const std::string& folder);
  void readEvents(FileEvents& out);
  void handleEvent(int wd, std::uint32_t mask, std::uint32_t cookie, const std::string& name,
                   FileEvents& out);
  void folderArrived(const std::string& path, std::uint32_t cookie, FileEvents& out);
  void forgetWatch(int wd);
  void rewritePaths(const std::string& from, const std::string& to);
  void unwatchTree(const std::string& folder);

  // The folders without a watch: watched again where the system allows, else listed.
  void lookAtUnwatched(FileEvents& out);
  // Whether the folder (listed so far) could be watched again; what changed since its last
  // listing is reported.
  bool rewatch(const std::string& folder, FileEvents& out);
  // False when the folder's storage does not answer: its earlier listing stands.
  bool compareWithListing(const std::string& folder, FileEvents& out);
  void forgetListedTree(const std::string& folder);
  // A yielding source hands every watch back to the budget and lists its folders instead.
  void giveBackWatches(FileEvents& out);
  std::optional<std::chrono::milliseconds> untilNextLook() const;
  // The folders listed because the system (or the budget) gave no watch for them.
  std::size_t unwatchedForWantOfWatches() const;

  const std::shared_ptr<Descriptor> inotify_;
  const int stopFd_;  // eventfd; readable once `stop()` was called
  const std::shared_ptr<Signal> wakeSignal_;
  const FolderFilter shouldWatch_;
  const std::chrono::milliseconds lookEvery_;
  std::unique_ptr<WatchBudget::Share> share_;
  std::unordered_map<int, std::string> pathOfWatch_;
  std::map<std::string, int> watchOfPath_;  // sorted, so a folder's descendants form one range
  std::unordered_set<int> rootWatches_;
  std::unordered_set<std::string> roots_;
  // Folders moved away in the batch being read, by move cookie, until their arrival is seen.
  std::unordered_map<std::uint32_t, std::string> movedAway_;
  // The folders without a watch, each with what it held at its last look; sorted, parents first.
  std::map<std::string, FolderListing> listed_;
  Clock::time_point nextLook_;
};

}  // namespace mivora
