#include "core/files/IndexChangeFeed.h"

#include <utility>

namespace mivora {

IndexChangeFeed::Subscription::Subscription(Subscription&& other) noexcept
    : feed_(std::move(other.feed_)), id_(std::exchange(other.id_, 0)) {}

IndexChangeFeed::Subscription& IndexChangeFeed::Subscription::operator=(
    Subscription&& other) noexcept {
  if (this != &other) {
    reset();
    feed_ = std::move(other.feed_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void IndexChangeFeed::Subscription::reset() {
  if (id_ == 0) return;
  if (const std::shared_ptr<IndexChangeFeed> feed = feed_.lock()) feed->unsubscribe(id_);
  feed_.reset();
  id_ = 0;
}

IndexChangeFeed::Subscription IndexChangeFeed::subscribe(
    const std::shared_ptr<IndexChangeFeed>& feed, Listener listener) {
  std::lock_guard lock(feed->mutex_);
  const std::uint64_t id = feed->nextId_++;
  feed->listeners_.emplace(id, std::move(listener));
  return Subscription(feed, id);
}

void IndexChangeFeed::publish(const Change& change) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, listener] : listeners_) listener(change);
}

void IndexChangeFeed::unsubscribe(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

}  // namespace mivora
