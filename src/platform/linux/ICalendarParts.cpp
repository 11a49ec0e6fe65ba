#include "platform/linux/ICalendarParts.h"

#include <libical/ical.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/runtime/Text.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

constexpr std::string_view kCalendar = "VCALENDAR";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kReadPieceBytes = 64 * 1024;

std::string_view withoutCarriageReturn(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::string_view trimmedRight(std::string_view text) {
  const auto end = text.find_last_not_of(" \t\r");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string upperAscii(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

// "BEGIN:VEVENT" with `keyword` "BEGIN:" gives "VEVENT"; property names ignore case.
std::optional<std::string> componentNamed(std::string_view line, std::string_view keyword) {
  if (line.size() < keyword.size() || upperAscii(line.substr(0, keyword.size())) != keyword) {
    return std::nullopt;
  }
  return upperAscii(line.substr(keyword.size()));
}

// The first `bytes` of a line, or fewer: never half a character, nor an escaping backslash
// without what it escapes.
std::string_view cutBetweenCharacters(std::string_view line, std::size_t bytes) {
  if (line.size() <= bytes) return line;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  std::size_t backslashes = 0;
  while (backslashes < end && line[end - 1 - backslashes] == '\\') ++backslashes;
  if (backslashes % 2 == 1) --end;
  return line.substr(0, end);
}

// Follows the components the lines open and close, keeping the text of the wanted parts.
class Walker {
 public:
  explicit Walker(const ICalendarParts::Visitor& visitor) : visitor_(visitor) {}

  // False once the text is refused: nothing after is read.
  bool take(std::string_view line) {
    ++steps_;
    if (!begun_ && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    const std::string_view trimmed = trimmedRight(line);
    if (trimmed.empty()) return true;
    if (!text::isValidUtf8(line) || (!begun_ && trimmed != "BEGIN:VCALENDAR")) {
      outcome_ = ICalendarParts::Outcome::notWhole;
      return false;
    }
    begun_ = true;
    endedWithCalendar_ = trimmed == "END:VCALENDAR";
    const bool continuation = line.front() == ' ' || line.front() == '\t';
    if (!continuation) propertyBytes_ = 0;
    if (propertyBytes_ >= ICalendarParts::kMaxPropertyBytes) return true;
    line = cutBetweenCharacters(line, ICalendarParts::kMaxPropertyBytes - propertyBytes_);
    propertyBytes_ += line.size();
    if (!continuation) {
      if (auto kind = componentNamed(trimmed, "BEGIN:")) {
        begin(std::move(*kind), line);
        return outcome_ != ICalendarParts::Outcome::nestedTooDeep;
      }
      if (auto kind = componentNamed(trimmed, "END:")) {
        end(*kind, line);
        return true;
      }
    }
    other(line, continuation);
    return true;
  }

  ICalendarParts::Walk walked(bool read) const {
    if (outcome_ == ICalendarParts::Outcome::nestedTooDeep) return {outcome_, steps_};
    const bool whole = read && outcome_ == ICalendarParts::Outcome::whole && begun_ &&
                       endedWithCalendar_ && open_.empty();
    return {whole ? ICalendarParts::Outcome::whole : ICalendarParts::Outcome::notWhole, steps_};
  }

 private:
  bool insideCalendar() const { return !open_.empty() && open_.front() == kCalendar; }

  // A line of the wanted part being read; past its bound the part is dropped.
  void keep(std::string_view line, bool continuation) {
    if (!keeping_) return;
    if ((!continuation && ++partLines_ > ICalendarParts::kMaxPartLines) ||
        part_.size() + line.size() + 2 > ICalendarParts::kMaxPartBytes) {
      keeping_ = false;
      tooLarge_ = true;
      std::string().swap(part_);
      return;
    }
    part_ += line;
    part_ += "\r\n";
  }

  void begin(std::string kind, std::string_view line) {
    if (open_.size() >= ICalendarParts::kMaxComponentDepth) {
      outcome_ = ICalendarParts::Outcome::nestedTooDeep;
      return;
    }
    ++openOfKind_[kind];
    open_.push_back(std::move(kind));
    if (open_.size() == 1) {
      if (insideCalendar()) visitor_.begins(calendars_++);
      return;
    }
    if (open_.size() == 2 && insideCalendar()) {
      keeping_ = visitor_.wants(open_.back());
      tooLarge_ = false;
      partLines_ = 0;
      part_.clear();
    }
    keep(line, false);
  }

  // Closes the innermost open component of the kind with those it holds; an END for no open
  // component is an ordinary line. Each open component is closed once, and the count of the
  // open ones of a kind answers whether one is open: a line costs no look through them all.
  void end(const std::string& kind, std::string_view line) {
    const auto open = openOfKind_.find(kind);
    ++steps_;
    if (open == openOfKind_.end()) return other(line, false);
    std::size_t depth = open_.size();
    do {
      --depth;
      ++steps_;
      closeOne(open_[depth]);
    } while (open_[depth] != kind);
    keep(line, false);
    if (depth == 1 && insideCalendar()) {
      if (keeping_) visitor_.part(calendars_ - 1, open_[1], std::exchange(part_, {}));
      if (tooLarge_ && visitor_.tooLarge) visitor_.tooLarge(calendars_ - 1, open_[1]);
    }
    // A part the calendar's own end cut off is dropped.
    if (depth <= 1) keeping_ = tooLarge_ = false;
    open_.resize(depth);
  }

  // A kind none of which is open any more leaves the count, which so holds at most as many
  // kinds as may be open at once, whatever the file names.
  void closeOne(const std::string& kind) {
    const auto open = openOfKind_.find(kind);
    if (--open->second == 0) openOfKind_.erase(open);
  }

  void other(std::string_view line, bool continuation) {
    if (open_.size() >= 2) {
      keep(line, continuation);
    } else if (open_.size() == 1 && insideCalendar()) {
      visitor_.property(calendars_ - 1, line);
    }
  }

  const ICalendarParts::Visitor& visitor_;
  ICalendarParts::Outcome outcome_ = ICalendarParts::Outcome::whole;
  bool begun_ = false;
  bool endedWithCalendar_ = false;
  std::vector<std::string> open_;  // the kinds of the open components, outermost first
  std::map<std::string, std::size_t, std::less<>> openOfKind_;  // how many of each kind are open
  std::size_t calendars_ = 0;      // the VCALENDARs begun so far
  std::size_t propertyBytes_ = 0;  // of the property being read, its folded lines together
  bool keeping_ = false;           // the open part is wanted and within its bound
  bool tooLarge_ = false;          // the open part is wanted and past its bound
  std::size_t partLines_ = 0;      // of the open part
  std::string part_;
  std::size_t steps_ = 0;
};

// Hands libical the text in pieces of at most `size - 1` bytes, each ending at a line break
// when one comes before. libical's own string reader looks for the next line break on every
// piece, which costs the square of a long line's length.
char* nextPiece(char* into, std::size_t size, void* rest) {
  auto& text = *static_cast<std::string_view*>(rest);
  if (text.empty() || size < 2) return nullptr;
  const std::size_t most = std::min(text.size(), size - 1);
  const void* lineBreak = std::memchr(text.data(), '\n', most);
  const std::size_t taken =
      lineBreak == nullptr ? most : static_cast<const char*>(lineBreak) - text.data() + 1;
  std::memcpy(into, text.data(), taken);
  into[taken] = '\0';
  text.remove_prefix(taken);
  return into;
}

icalcomponent* parsedComponent(std::string_view text) {
  icalparser* parser = icalparser_new();
  if (parser == nullptr) return nullptr;
  icalparser_set_gen_data(parser, &text);
  icalcomponent* component = icalparser_parse(parser, nextPiece);
  icalparser_free(parser);
  return component;
}

}  // namespace

ICalendarParts::Lines ICalendarParts::linesOf(std::string_view text) {
  return [text](const Take& take) {
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      if (!take(withoutCarriageReturn(text.substr(start, end - start)))) break;
      start = end + 1;
    }
    return true;
  };
}

ICalendarParts::Lines ICalendarParts::linesOf(const std::filesystem::path& path, bool* pending) {
  return [path, pending](const Take& take) {
    std::string unfinished;  // the start of a line that runs on into the next piece
    bool more = true;
    const UserStorage::Answer<bool> read = UserStorage::shared()->readInPieces(
        path.string(), kReadPieceBytes, [&](std::string_view rest) {
          for (auto end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
            if (unfinished.empty()) {
              more = take(withoutCarriageReturn(rest.substr(0, end)));
            } else {
              unfinished += rest.substr(0, end);
              more = take(withoutCarriageReturn(unfinished));
              unfinished.clear();
            }
            if (!more) return false;
            rest.remove_prefix(end + 1);
          }
          unfinished += rest;
          return true;
        });
    if (pending != nullptr && read.pending()) *pending = true;
    if (!read.value) return false;
    if (more && !unfinished.empty()) take(withoutCarriageReturn(unfinished));
    return true;
  };
}

icalcomponent* ICalendarParts::parse(std::string_view text) { return parsedComponent(text); }

ICalendarParts::Walk ICalendarParts::walk(const Lines& lines, const Visitor& visitor) {
  Walker walker(visitor);
  const bool read = lines([&walker](std::string_view line) { return walker.take(line); });
  return walker.walked(read);
}

}  // namespace mivora
