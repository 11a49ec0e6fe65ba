#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mivora {

class CanonicalPaths;
class StorageJudge;

// Whether the paths one search shows are still on disk, and their canonical forms, found
// without the search ever waiting on storage that stopped answering (a network share gone
// away). A path on storage judged waiting (`StorageJudge`) is answered by its name, as the
// index holds it, without touching it. Any other is looked at on a thread of the search's own,
// through the judge, and waited for at most `kPatience`: a look that has not returned by then
// is left to the judge, which judges its storage once its own patience is out, and every path
// on that storage is answered by its name, in this search and in every search while that look
// has not returned. So a storage that never answers holds back no search and costs one
// thread, however often it is searched.
//
// Made per search; one thread at a time.
class PathsOnDisk {
 public:
  static constexpr std::chrono::milliseconds kPatience{300};

  // The program's judge when none is given.
  explicit PathsOnDisk(std::shared_ptr<StorageJudge> judge = nullptr);
  ~PathsOnDisk();
  PathsOnDisk(const PathsOnDisk&) = delete;
  PathsOnDisk& operator=(const PathsOnDisk&) = delete;

  // The canonical form of an absolute, normalised path (see `CanonicalPaths`); the path itself
  // when its storage does not answer; nothing when it does not resolve.
  std::optional<std::string> canonical(const std::string& path);
  // Whether something is at `path`, or its storage does not answer.
  bool exists(const std::string& path);

 private:
  struct Look;
  class Checker;
  enum class Kind { canonical, exists };

  // What was found at `path` (its canonical form, or the path when `kind` is exists); the
  // path itself when its storage does not answer.
  std::optional<std::string> lookAt(const std::string& path, Kind kind);
  // The storage is left to the judge for the rest of the search.
  std::optional<std::string> givenUp(const std::string& storage, const std::string& path);

  std::shared_ptr<StorageJudge> judge_;
  std::optional<std::vector<std::string>> mounts_;  // read at the first look
  std::shared_ptr<CanonicalPaths> cache_;           // replaced when a look is left behind
  std::shared_ptr<Checker> checker_;                // started at the first look
  std::set<std::string> givenUp_;                   // storages answered by name in this search
};

}  // namespace mivora
