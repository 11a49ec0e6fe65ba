#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace mivora {

// Sorts the items so that an item moves in front of an earlier one only when `before(later,
// earlier)` holds: a stable bottom-up merge sort. Unlike `std::sort` and `std::stable_sort` it
// asks for no strict weak order: any `before`, even one that is not transitive, ends after
// n·log n comparisons with a permutation of the items, the same one for the same input.
template <typename T, typename Allocator, typename Before>
void stableMergeSort(std::vector<T, Allocator>& items, Before before) {
  const std::size_t count = items.size();
  if (count < 2) return;
  std::vector<T, Allocator> merged(items.get_allocator());
  merged.reserve(count);
  for (std::size_t width = 1; width < count; width *= 2) {
    merged.clear();
    for (std::size_t start = 0; start < count; start += 2 * width) {
      const std::size_t middle = std::min(start + width, count);
      const std::size_t end = std::min(start + 2 * width, count);
      std::size_t left = start;
      std::size_t right = middle;
      while (left < middle && right < end) {
        // Ties keep the left run's item first, which makes the sort stable.
        if (before(items[right], items[left])) {
          merged.push_back(std::move(items[right++]));
        } else {
          merged.push_back(std::move(items[left++]));
        }
      }
      while (left < middle) merged.push_back(std::move(items[left++]));
      while (right < end) merged.push_back(std::move(items[right++]));
    }
    items.swap(merged);
  }
}

}  // namespace mivora
