#include "platform/linux/CalendarWordIndex.h"

#include <algorithm>

#include "platform/linux/ICalendarFile.h"

namespace mivora {

std::set<std::string> CalendarWordIndex::initialsOf(const ICalendarFile& file,
                                                    const std::string& title) {
  std::set<std::string> initials;
  for (const std::string& word : file.words()) initials.insert(initialOf(word));
  for (const std::string& word : CalendarStore::Reading::wordsOf(title))
    initials.insert(initialOf(word));
  return initials;
}

void CalendarWordIndex::add(std::uint32_t id, const ICalendarFile& file, const std::string& title) {
  for (const std::string& initial : initialsOf(file, title)) filesByInitial_[initial].insert(id);
}

void CalendarWordIndex::remove(std::uint32_t id, const ICalendarFile& file,
                               const std::string& title) {
  for (const std::string& initial : initialsOf(file, title)) {
    const auto found = filesByInitial_.find(initial);
    if (found == filesByInitial_.end()) continue;
    found->second.erase(id);
    if (found->second.empty()) filesByInitial_.erase(found);
  }
}

std::vector<std::uint32_t> CalendarWordIndex::filesFor(
    const std::vector<CalendarStore::Reading::WordNeed>& needs,
    const std::vector<std::uint32_t>& all) const {
  std::optional<std::vector<std::uint32_t>> meeting;  // sorted
  for (const auto& need : needs) {
    std::vector<std::uint32_t> holding;
    if (need.prefix.empty()) {
      holding = all;
      std::sort(holding.begin(), holding.end());
    } else if (const auto found = filesByInitial_.find(initialOf(need.prefix));
               found != filesByInitial_.end()) {
      holding.assign(found->second.begin(), found->second.end());
    }
    if (meeting) {
      std::vector<std::uint32_t> both;
      std::set_intersection(meeting->begin(), meeting->end(), holding.begin(), holding.end(),
                            std::back_inserter(both));
      holding = std::move(both);
    }
    meeting = std::move(holding);
    if (meeting->empty()) break;
  }
  return meeting.value_or(all);
}

bool CalendarWordIndex::meets(const ICalendarFile& file, const std::string& title,
                              const CalendarStore::Reading::WordNeed& need) {
  for (const std::string& word : CalendarStore::Reading::wordsOf(title)) {
    if (need.metBy(word)) return true;
  }
  const std::vector<std::string>& words = file.words();
  for (auto word = std::lower_bound(words.begin(), words.end(), need.prefix);
       word != words.end() && word->starts_with(need.prefix); ++word) {
    if (need.passes(*word)) return true;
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
