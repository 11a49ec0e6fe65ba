#include "platform/linux/CalendarWordIndex.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "platform/linux/ICalendarFile.h"

namespace mivora {

std::set<std::string> CalendarWordIndex::initialsOf(const ICalendarFile& file,
                                                    const std::string& title) {
  std::set<std::string> initials;
  const SortedWords& words = file.words();
  for (std::size_t place = 0; place < words.size(); ++place) initials.insert(initialOf(words[place]));
  for (const std::string& word : CalendarStore::Reading::wordsOf(title))
    initials.insert(initialOf(word));
  return initials;
}

void CalendarWordIndex::set(Bits& bits, std::uint32_t id, bool on) {
  const std::size_t word = id / 64;
  if (word >= bits.size()) {
    if (!on) return;
    bits.resize(word + 1, 0);
  }
  const std::uint64_t bit = std::uint64_t{1} << (id % 64);
  bits[word] = on ? bits[word] | bit : bits[word] & ~bit;
}

void CalendarWordIndex::add(std::uint32_t id, const ICalendarFile& file, const std::string& title) {
  for (const std::string& initial : initialsOf(file, title)) set(filesByInitial_[initial], id, true);
}

void CalendarWordIndex::remove(std::uint32_t id, const ICalendarFile& file,
                               const std::string& title) {
  for (const std::string& initial : initialsOf(file, title)) {
    const auto found = filesByInitial_.find(initial);
    if (found != filesByInitial_.end()) set(found->second, id, false);
  }
}

std::vector<std::uint32_t> CalendarWordIndex::filesFor(
    const std::vector<CalendarStore::Reading::WordNeed>& needs,
    const std::vector<std::uint32_t>& all) const {
  std::optional<Bits> meeting;
  for (const auto& need : needs) {
    if (need.prefix.empty()) continue;  // every file may meet it
    const auto found = filesByInitial_.find(initialOf(need.prefix));
    if (found == filesByInitial_.end()) return {};
    if (!meeting) {
      meeting = found->second;
      continue;
    }
    meeting->resize(std::min(meeting->size(), found->second.size()));
    for (std::size_t word = 0; word < meeting->size(); ++word) (*meeting)[word] &= found->second[word];
  }
  if (!meeting) return all;
  std::vector<std::uint32_t> ids;
  for (std::size_t word = 0; word < meeting->size(); ++word) {
    for (std::uint64_t bits = (*meeting)[word]; bits != 0; bits &= bits - 1) {
      ids.push_back(static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
    }
  }
  return ids;
}

bool CalendarWordIndex::meets(const ICalendarFile& file, const std::string& title,
                              const CalendarStore::Reading::WordNeed& need) {
  for (const std::string& word : CalendarStore::Reading::wordsOf(title)) {
    if (need.metBy(word)) return true;
  }
  const SortedWords& words = file.words();
  for (std::size_t place = words.lowerBound(need.prefix);
       place < words.size() && words[place].starts_with(need.prefix); ++place) {
    if (need.passes(words[place])) return true;
  }
  return false;
}

std::string CalendarWordIndex::initialOf(std::string_view word) {
  if (word.empty()) return {};
  const auto lead = static_cast<unsigned char>(word.front());
  const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : 4;
  return std::string(word.substr(0, length));
}

}  // namespace mivora
