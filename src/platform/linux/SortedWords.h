#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// A sorted list of distinct words packed in one text, each ended by a zero byte, with where each
// begins: a word costs its bytes and five more, where a string of its own costs 32 bytes and a
// block of the heap once it is long. Words hold no zero byte.
class SortedWords {
 public:
  SortedWords() = default;
  // `sorted` in ascending order, each word once.
  explicit SortedWords(const std::vector<std::string>& sorted);

  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  std::string_view operator[](std::size_t index) const;
  // The place of the first word not less than `word` (`size()` when there is none).
  std::size_t lowerBound(std::string_view word) const;

 private:
  std::string text_;
  std::vector<std::uint32_t> starts_;
};

}  // namespace mivora
