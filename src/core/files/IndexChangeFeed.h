#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mivora {

// Tells whoever shows file results that the file index took in changes, so that a list on
// screen can be searched again. The provider publishes after each applied batch of changed
// paths and after each crawl.
//
// Threads: any. `publish` calls the listeners on the publishing thread with the feed's lock
// held, so a listener must be quick (post to its own thread) and must not subscribe or end a
// subscription from inside the call; once `Subscription` is released no call of its listener
// is running or will start.
class IndexChangeFeed {
 public:
  struct Change {
    // The refreshed paths, canonical; a folder stands for everything below it.
    std::vector<std::string> paths;
    // A crawl: any record may have come, gone or changed.
    bool wholeIndex = false;
  };
  using Listener = std::function<void(const Change&)>;

  // Ends its listener's calls when released.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }
    void reset();

   private:
    friend class IndexChangeFeed;
    Subscription(std::weak_ptr<IndexChangeFeed> feed, std::uint64_t id)
        : feed_(std::move(feed)), id_(id) {}
    std::weak_ptr<IndexChangeFeed> feed_;
    std::uint64_t id_ = 0;
  };

  // `feed` must be owned by a shared pointer (the subscription holds it weakly).
  [[nodiscard]] static Subscription subscribe(const std::shared_ptr<IndexChangeFeed>& feed,
                                              Listener listener);
  void publish(const Change& change) const;

 private:
  void unsubscribe(std::uint64_t id);

  mutable std::mutex mutex_;
  std::uint64_t nextId_ = 1;                  // guarded by mutex_
  std::map<std::uint64_t, Listener> listeners_;  // guarded by mutex_
};

}  // namespace mivora
