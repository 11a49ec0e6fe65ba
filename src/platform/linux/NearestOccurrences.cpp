#include "platform/linux/NearestOccurrences.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace mivora {
namespace {

template <typename Kept>
bool nearer(const Kept& a, const Kept& b) {
  return std::tie(a.distance, a.occurrence.start, a.order) <
         std::tie(b.distance, b.occurrence.start, b.order);
}

}  // namespace

Date::duration NearestOccurrences::distance(const CalendarEvent& occurrence, Date instant) {
  if (occurrence.start > instant) return occurrence.start - instant;
  if (occurrence.end >= instant) return Date::duration::zero();
  return instant - occurrence.end;
}

void NearestOccurrences::add(std::vector<CalendarEvent>&& occurrences) {
  for (auto& occurrence : occurrences) {
    const auto away = distance(occurrence, instant_);
    kept_.push_back({away, added_++, std::move(occurrence)});
    if (kept_.size() >= limit_ + std::max<std::size_t>(limit_ / 4, 1)) dropFarthest();
  }
}

void NearestOccurrences::dropFarthest() {
  if (kept_.size() <= limit_) return;
  std::nth_element(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(limit_), kept_.end(),
                   nearer<Kept>);
  kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(limit_), kept_.end());
  if (kept_.empty()) return;
  reach_ = std::max_element(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) {
             return a.distance < b.distance;
           })->distance;
}

std::vector<CalendarEvent> NearestOccurrences::take() && {
  dropFarthest();
  std::sort(kept_.begin(), kept_.end(), nearer<Kept>);
  std::vector<CalendarEvent> nearest;
  nearest.reserve(kept_.size());
  for (auto& kept : kept_) nearest.push_back(std::move(kept.occurrence));
  return nearest;
}

}  // namespace mivora
