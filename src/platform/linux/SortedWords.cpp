#include "platform/linux/SortedWords.h"

#include <algorithm>

namespace mivora {

SortedWords::SortedWords(const std::vector<std::string>& sorted) {
  std::size_t bytes = 0;
  for (const std::string& word : sorted) bytes += word.size() + 1;
  text_.reserve(bytes);
  starts_.reserve(sorted.size());
  for (const std::string& word : sorted) {
    starts_.push_back(static_cast<std::uint32_t>(text_.size()));
    text_ += word;
    text_ += '\0';
  }
}

std::string_view SortedWords::operator[](std::size_t index) const {
  const std::size_t begin = starts_[index];
  const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] - 1 : text_.size() - 1;
  return std::string_view(text_).substr(begin, end - begin);
}

std::size_t SortedWords::lowerBound(std::string_view word) const {
  std::size_t low = 0;
  std::size_t high = starts_.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if ((*this)[middle] < word) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace mivora
