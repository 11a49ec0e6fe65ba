#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace mivora {

class CanonicalPaths;
class StorageJudge;

// Whether the paths one search shows are still on disk, and their canonical forms, found
// without the search ever waiting on storage that stopped answering (a network share gone
// away) or that answers slowly. What storage does is the judge's (`StorageJudge`) to say:
// a path on storage judged waiting is answered by its name, as the index holds it, without
// touching it. Any other is looked at on a thread of the search's own, through the judge, and
// waited for as long as the judge lets one who must answer at once wait (`quickWait`). A look
// that has not returned by then is left to the judge, which judges its storage once its own
// patience is out; the judge is told the storage the look reaches (a link on its way may lead
// elsewhere than its name tells) answers slowly, and every path on it is
// answered by its name, in this search and in every search until a look on it answers within
// `quickWait` again (a share that answers slowly is not waited for by every search). A search
// waits on one storage `quickWait` in all, and on all of them `kSearchWait`, then each look
// `kAtOnce` at most: the looks at a share answering each in 20-50 ms add up to no more, its
// paths not looked at by then are answered by their names (a search's own bound, no judgement
// of the share), and the looks at other storages, local disks, still answer. The paths
// answered by name are looked at after the search, on its thread, by one search at a time per
// storage: so a storage that never answers holds back no search and costs one thread, however
// often it is searched; and a path a look answered gone is never answered by its name again
// (in any search of the process) until a look finds it. A look that meets its storage failing
// (EIO on the mount, ENOTCONN, ESTALE, …) tells the judge (`StorageJudge::noteFailed`) and
// answers by name: the path is not known gone.
//
// Made per search; one thread at a time.
class PathsOnDisk {
 public:
  // How many paths answered by name one search looks at after the look left behind.
  static constexpr int kLateLooks = 64;
  // How long one search waits on storage in all: well within the time a search's sources have
  // to answer (`MivoraQueryExecutor::kSourceDeadline`), with room for the index's own work.
  static constexpr std::chrono::milliseconds kSearchWait{800};
  // How long a look is waited for once the search has waited its `kSearchWait`: a look at a
  // local disk answers within it.
  static constexpr std::chrono::milliseconds kAtOnce{10};

  // The program's judge when none is given.
  explicit PathsOnDisk(std::shared_ptr<StorageJudge> judge = nullptr);
  ~PathsOnDisk();
  PathsOnDisk(const PathsOnDisk&) = delete;
  PathsOnDisk& operator=(const PathsOnDisk&) = delete;

  // Calls `heard` (any thread) with each path a search showed by its name that a check after it
  // found gone, while the handle returned is kept: the rows on screen are searched again.
  static std::shared_ptr<void> listenToPathsFoundGone(
      std::function<void(const std::string&)> heard);

  // The canonical form of an absolute, normalised path (see `CanonicalPaths`); the path itself
  // when its storage does not answer at once, unless a look answered it gone; nothing when it
  // does not resolve.
  std::optional<std::string> canonical(const std::string& path);
  // Whether something is at `path`, or its storage does not answer in time and no look
  // answered it gone.
  bool exists(const std::string& path);

 private:
  struct Look;
  class Checker;
  enum class Kind { canonical, exists };

  // What was found at `path` (its canonical form, or the path when `kind` is exists); the
  // path itself when its storage does not answer.
  std::optional<std::string> lookAt(const std::string& path, Kind kind);
  // How long the look at a path on `storage` is waited for.
  std::chrono::steady_clock::duration patienceFor(const std::string& storage) const;
  // The storage is left to the judge for the rest of the search.
  std::optional<std::string> givenUp(const std::string& storage, const std::string& path,
                                     Kind kind);
  // The path by its name, unless a look answered it gone.
  static std::optional<std::string> byName(const std::string& path);
  // The look at `path` on the search's thread, through the judge.
  std::function<void()> lookJob(std::shared_ptr<Look> look, const std::string& path, Kind kind,
                                std::shared_ptr<CanonicalPaths> cache) const;

  std::shared_ptr<StorageJudge> judge_;
  std::shared_ptr<CanonicalPaths> cache_;           // replaced when a look is left behind
  std::shared_ptr<Checker> checker_;                // started at the first look
  // Per storage answered by name: the thread its paths are looked at on after the search (the
  // one a look left behind waits on, or one of its own), so no other storage waits behind it.
  std::map<std::string, std::shared_ptr<Checker>> lateCheckers_;
  std::set<std::string> givenUp_;                   // storages answered by name in this search
  int lateLooks_ = 0;                               // looks queued behind one left behind
  std::set<std::string> looksAfter_;                // storages this search looks at after it
  // How long this search waited on each storage, and on all of them.
  std::map<std::string, std::chrono::steady_clock::duration> waitedOn_;
  std::chrono::steady_clock::duration waited_{};
};

}  // namespace mivora
