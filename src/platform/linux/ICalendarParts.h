#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace mivora {

// An iCalendar text walked line by line, so that a large calendar file is never held whole:
// each component directly inside a VCALENDAR (an event, a time zone) is handed over as a text
// of its own, which libical can parse alone, and the VCALENDAR's own properties line by line.
// Any thread; nothing is shared.
class ICalendarParts {
 public:
  // Of a longer property (its folded lines together) only the first bytes are handed over, cut
  // between characters: nothing read from a calendar needs more (an event's notes are kept to
  // 2,000 characters), and libical's working memory stays small for notes of any length.
  static constexpr std::size_t kMaxPropertyBytes = 64 * 1024;

  // Calls its argument with each line of the text in order, without the line break (and
  // without a carriage return before it); false when the text could not be read to its end.
  using Lines = std::function<bool(const std::function<void(std::string_view line)>&)>;

  struct Visitor {
    // The `calendar`th VCALENDAR (from 0) begins.
    std::function<void(std::size_t calendar)> begins;
    // Whether the parts of this kind ("VEVENT", "VTIMEZONE") are wanted; others are skipped
    // without being kept.
    std::function<bool(std::string_view kind)> wants;
    // A wanted part of the `calendar`th VCALENDAR (from 0): its lines from BEGIN to END, each
    // ended by CRLF.
    std::function<void(std::size_t calendar, std::string_view kind, std::string text)> part;
    // A line of the `calendar`th VCALENDAR's own properties (a folded line's continuations
    // come as lines of their own, beginning with a space or a tab).
    std::function<void(std::size_t calendar, std::string_view line)> property;
  };

  // The lines of a text held in memory.
  static Lines linesOf(std::string_view text);
  // The lines of the regular file at `path`, read piece by piece (SafeFileReader.h's rules: no
  // link followed, no pipe read). Reading fails when it cannot be opened or read.
  static Lines linesOf(const std::filesystem::path& path);

  // Walks the lines, handing the parts and properties to the visitor. True when the text is one
  // whole iCalendar text in UTF-8: it begins with a BEGIN:VCALENDAR line (after a byte-order
  // mark), ends with an END:VCALENDAR line and closes every component it opens, so that a
  // cut-off file is refused rather than read in part; what was handed over before a false
  // answer is to be dropped.
  static bool walk(const Lines& lines, const Visitor& visitor);
};

}  // namespace mivora
