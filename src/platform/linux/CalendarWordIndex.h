#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CalendarStore.h"

namespace mivora {

class ICalendarFile;

// Which kept calendar files hold words of each first character, so that a request goes through
// only the files that may hold its words: one bit per file and first character, so tens of
// thousands of files cost a few kilobytes a character. Files are named by small numbers, given
// again once free. Not thread-safe: its owner guards it.
class CalendarWordIndex {
 public:
  // Adds the first characters of the file's words and of its calendar's title, or takes them
  // away (as they were added).
  void add(std::uint32_t id, const ICalendarFile& file, const std::string& title);
  void remove(std::uint32_t id, const ICalendarFile& file, const std::string& title);

  // The files that may meet every need (by their words' first characters), for `meets` to
  // judge; every file of `all` when a need has no prefix.
  std::vector<std::uint32_t> filesFor(const std::vector<CalendarStore::Reading::WordNeed>& needs,
                                      const std::vector<std::uint32_t>& all) const;

  // Whether a word of the file's events, or of its calendar's title, meets the need.
  static bool meets(const ICalendarFile& file, const std::string& title,
                    const CalendarStore::Reading::WordNeed& need);
  // The first character of a word, in UTF-8.
  static std::string initialOf(std::string_view word);

 private:
  static std::set<std::string> initialsOf(const ICalendarFile& file, const std::string& title);

  using Bits = std::vector<std::uint64_t>;
  static void set(Bits& bits, std::uint32_t id, bool on);

  std::map<std::string, Bits, std::less<>> filesByInitial_;
};

}  // namespace mivora
