#include "core/intelligence/mail/MboxScanner.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/UserStorage.h"

namespace mivora {
namespace {

constexpr std::string_view kFromLine = "From ";
constexpr std::string_view kFromLineAfterBreak = "\nFrom ";
constexpr std::size_t kPieceBytes = 1 << 20;
// The most of a "From " line looked at: postmarks are far shorter.
constexpr std::size_t kLongestPostmark = 256;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the line after "From " looks like a postmark ("sender Sun Dec 13 16:23:00 2026",
// Thunderbird's "- Sun Dec 13 …"): it holds a time of day and a four-digit year. Writers that
// count bytes in Content-Length (mutt) leave body lines such as "From the kitchen: soup."
// unescaped; these are no postmark.
bool isPostmark(std::string_view text) {
  text = text.substr(0, std::min(text.find('\n'), kLongestPostmark));
  bool time = false;
  for (std::size_t i = 1; i + 2 < text.size() && !time; ++i) {
    time = text[i] == ':' && isDigit(text[i - 1]) && isDigit(text[i + 1]) && isDigit(text[i + 2]);
  }
  bool year = false;
  std::size_t digits = 0;
  for (const char c : text) {
    if (isDigit(c)) {
      ++digits;
    } else {
      year = year || digits == 4;
      digits = 0;
    }
  }
  return time && (year || digits == 4);
}

}  // namespace

std::optional<std::vector<MboxStretch>> scanMbox(const std::string& path,
                                                 const std::function<bool()>& isCancelled,
                                                 bool* pending) {
  // The last bytes of each piece are looked at with the next one, so a "From " line cut by
  // the piece boundary is seen whole.
  constexpr std::size_t kCarry = kFromLineAfterBreak.size() + kLongestPostmark;
  std::vector<char> buffer(kCarry + kPieceBytes);
  std::size_t carried = 0;
  std::uint64_t bufferStart = 0;  // file offset of buffer[0]
  std::vector<std::uint64_t> starts;
  bool first = true;
  bool notMbox = false;
  bool cancelled = false;
  // Looks at the buffer's first `filled` bytes, keeping its tail for the next piece unless
  // none comes. False once no more is to be looked at.
  const auto look = [&](std::size_t filled, bool atEnd) {
    const std::string_view view(buffer.data(), filled);
    if (first) {
      if (!view.starts_with(kFromLine) || !isPostmark(view.substr(kFromLine.size()))) {
        notMbox = true;
        return false;
      }
      starts.push_back(0);
      first = false;
    }
    // Candidates starting in the carried tail wait for the next piece, unless none comes.
    const std::size_t keep = atEnd ? 0 : std::min(kCarry, filled);
    const std::size_t searchEnd = filled - keep;
    for (std::size_t at = view.find(kFromLineAfterBreak);
         at != std::string_view::npos && at < searchEnd; at = view.find(kFromLineAfterBreak, at + 1)) {
      if (isPostmark(view.substr(at + kFromLineAfterBreak.size()))) {
        starts.push_back(bufferStart + at + 1);
      }
    }
    std::memmove(buffer.data(), buffer.data() + filled - keep, keep);
    bufferStart += filled - keep;
    carried = keep;
    return !atEnd;
  };
  const UserStorage::Answer<bool> read = UserStorage::shared()->readInPieces(
      path, kPieceBytes, [&](std::string_view piece) {
        if (isCancelled && isCancelled()) {
          cancelled = true;
          return false;
        }
        std::memcpy(buffer.data() + carried, piece.data(), piece.size());
        return look(carried + piece.size(), false);
      });
  if (pending != nullptr && read.pending()) *pending = true;
  if (!read.value) return std::nullopt;
  if (!cancelled && !notMbox) look(carried, true);
  if (notMbox) return std::nullopt;
  const std::uint64_t end = bufferStart + carried;
  std::vector<MboxStretch> stretches;
  stretches.reserve(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::uint64_t next = i + 1 < starts.size() ? starts[i + 1] : end;
    stretches.push_back({.offset = starts[i], .length = next - starts[i]});
  }
  return stretches;
}

}  // namespace mivora
