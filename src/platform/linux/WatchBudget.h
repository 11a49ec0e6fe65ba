#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/FileEventSource.h"

namespace mivora {

// The file watches (inotify) the process's sources hold, and who keeps them when the system has
// no more: a source of the first precedence (the file index) that is refused one has the others
// give theirs back, and they look at their folders by listing them until it has all it needs.
// Running out is told once per source, in one line of the failure log with the folders that
// source lists for want of watches. Any thread.
class WatchBudget {
 public:
  // One source's part of the budget, for as long as it lives.
  class Share {
   public:
    ~Share();
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    // Whether the source may try to take one more watch: the budget's limit is not met, and a
    // yielding source leaves the watches to a first one that lacks some.
    bool mayTake() const;
    void took();
    void gaveBack(std::size_t count);
    // The system (or the limit) refused a watch.
    void refused();
    // After a look at the source's folders: `unwatched` of them are listed instead of watched
    // for want of watches. The first time a source of the budget says so, it is told in the
    // failure log, by the source's name.
    void leftUnwatched(std::size_t unwatched);
    // Every folder of the source is watched again.
    void allWatched();
    // A yielding source that holds watches while a first one lacks some gives them back.
    bool mustGiveBack() const;
    std::size_t held() const;

   private:
    friend class WatchBudget;
    Share(std::shared_ptr<WatchBudget> budget, WatchPrecedence precedence, std::string name,
          std::function<void()> wake);

    std::shared_ptr<WatchBudget> budget_;
    const WatchPrecedence precedence_;
    const std::string name_;
    const std::function<void()> wake_;  // makes the source's wait return
    std::size_t held_ = 0;              // guarded by the budget's mutex
    bool lacking_ = false;              // guarded by the budget's mutex
  };

  // `limit`: the most watches the process's sources together may hold, as if the system had no
  // more (tests); none: as many as the system gives.
  explicit WatchBudget(std::optional<std::size_t> limit = std::nullopt);

  // The budget of the process's sources.
  static std::shared_ptr<WatchBudget> processWide();

  // Tests: another program takes or frees watches. Sources that lack watches take them at their
  // next look.
  void setLimit(std::optional<std::size_t> limit);

  // `wake` is called on another thread when the source should look at its share again.
  static std::unique_ptr<Share> join(const std::shared_ptr<WatchBudget>& budget,
                                     WatchPrecedence precedence, std::string name,
                                     std::function<void()> wake);

 private:
  bool anyFirstLacking() const;  // under mutex_
  void tellRunOut(const std::string& name, std::size_t unwatched);

  mutable std::mutex mutex_;
  std::optional<std::size_t> limit_;  // guarded by mutex_
  std::size_t held_ = 0;              // guarded by mutex_
  std::set<Share*> shares_;           // guarded by mutex_
  std::set<std::string> toldSources_;  // guarded by mutex_; by name
};

}  // namespace mivora
