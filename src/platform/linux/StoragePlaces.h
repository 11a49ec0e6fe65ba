#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace mivora {

// Where paths lead once the links on their way are followed, for the storage judge: a link in
// the home onto a share lands on the share, and is judged as it. The links found are kept, so
// placing a path again asks no storage; each is read again whenever a path through it is
// followed again. Any thread.
class StoragePlaces {
 public:
  // How many links are kept; all are forgotten at once beyond it.
  static constexpr std::size_t kMostLinks = 4096;
  // How many links one path may lead through (a loop of links ends there).
  static constexpr int kMostFollowed = 40;

  // How `follow` treats a step of a path: asked of its storage, or known to be a folder (a
  // mount point, which is never a link) and not asked.
  enum class Step { ask, folder };

  // `path` (absolute) with the links known so far followed, lexically: asks no storage.
  std::string known(std::string_view path) const;

  // Follows the links on the way of `path` (absolute), asking the storage of each step in turn
  // (`lstat`, `readlink` of a link) unless `step` tells it is a folder, and keeps each link as it
  // is found: when a call waits, `known` already tells the place reached. `answered` is told
  // after each call that returned. A step another `follow` is asking is not asked again: the
  // path is placed as far as was found. May wait on storage: run where the wait can be left.
  void follow(std::string_view path, const std::function<Step(const std::string&)>& step,
              const std::function<void()>& answered);

 private:
  // Keeps `link` leading to `target`, or forgets it when `target` is empty.
  void remember(const std::string& link, const std::string& target);

  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> links_;  // guarded by mutex_; link → target
  std::set<std::string> asking_;  // guarded by mutex_; steps whose call has not returned
};

}  // namespace mivora
