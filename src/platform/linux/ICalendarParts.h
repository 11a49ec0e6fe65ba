#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

struct icalcomponent_impl;

namespace mivora {

// An iCalendar text walked line by line, so that a large calendar file is never held whole:
// each component directly inside a VCALENDAR (an event, a time zone) is handed over as a text
// of its own, which libical can parse alone, and the VCALENDAR's own properties line by line.
// Nothing is handed over that libical could not handle in bounded memory and stack. Each line
// costs the walk a bounded number of steps, whatever the lines before it. Any thread; nothing
// is shared.
class ICalendarParts {
 public:
  // Of a longer property (its folded lines together) only the first bytes are handed over, cut
  // between characters: nothing read from a calendar needs more (an event's notes are kept to
  // 2,000 characters), and libical's working memory stays small for notes of any length.
  static constexpr std::size_t kMaxPropertyBytes = 64 * 1024;
  // How deep components may nest, the VCALENDAR counted: a calendar nests three deep (an alarm
  // in an event, a time zone's rule in a time zone). libical frees a component's children by
  // recursion, so a text nested deeper is refused whole before libical sees any of it.
  static constexpr std::size_t kMaxComponentDepth = 64;
  // The most lines of one part handed over: its properties (a folded property counts once) and
  // the BEGIN and END lines of what it holds. libical keeps about 300 bytes for each property it
  // reads; an event with a few thousand EXDATEs or attendees is large among real ones.
  static constexpr std::size_t kMaxPartLines = 100'000;
  // The most bytes of one part handed over (its properties as cut above): libical holds about
  // twice a part's text while it reads it, and a real event holds a few kilobytes, or a few
  // megabytes with attachments written into it. A part past either bound is left out whole,
  // and the visitor is told.
  static constexpr std::size_t kMaxPartBytes = std::size_t{16} << 20;

  // Takes one line; false when the text needs to be read no further.
  using Take = std::function<bool(std::string_view line)>;
  // Calls its argument with each line of the text in order, without the line break (and
  // without a carriage return before it), until the text ends or the argument answers false;
  // false when the text could not be read.
  using Lines = std::function<bool(const Take&)>;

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
    // A wanted part of the `calendar`th VCALENDAR left out for its more than kMaxPartLines lines
    // or kMaxPartBytes bytes.
    std::function<void(std::size_t calendar, std::string_view kind)> tooLarge;
  };

  enum class Outcome {
    // One whole iCalendar text in UTF-8: it begins with a BEGIN:VCALENDAR line (after a
    // byte-order mark), ends with an END:VCALENDAR line and closes every component it opens.
    whole,
    // Not that (a cut-off file, another kind of file), or the text could not be read.
    notWhole,
    // Components nest deeper than kMaxComponentDepth; the walk stopped there.
    nestedTooDeep,
  };

  struct Walk {
    Outcome outcome;
    // The walk's work: the lines read and the open components closed or looked through.
    std::size_t steps;
  };

  // The lines of a text held in memory.
  static Lines linesOf(std::string_view text);
  // The lines of the regular file at `path`, read piece by piece through the door to the
  // user's storage (no link followed, no pipe read). Reading fails when it cannot be opened or
  // read, or when its storage waits: then `pending`, when given, is set.
  static Lines linesOf(const std::filesystem::path& path, bool* pending = nullptr);

  // The component libical reads from a text handed over (several components make an XROOT
  // one), in time linear in its length; null when libical reads none. The caller frees it.
  static icalcomponent_impl* parse(std::string_view text);

  // Walks the lines, handing the parts and properties to the visitor. Unless the outcome is
  // `whole`, what was handed over is to be dropped, so that a cut-off file is refused rather
  // than read in part.
  static Walk walk(const Lines& lines, const Visitor& visitor);
};

}  // namespace mivora
