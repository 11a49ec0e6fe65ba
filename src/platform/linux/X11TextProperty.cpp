#include "platform/linux/X11TextProperty.h"

namespace mivora::x11text {
namespace {

constexpr char kEscape = '\x1b';
constexpr std::string_view kUtf8Start = "\x1b%G";
constexpr std::string_view kUtf8End = "\x1b%@";
// The sets a compound text starts in: ASCII on the left half, Latin-1's upper part on the right.
constexpr std::string_view kAsciiLeft = "\x1b(B";
constexpr std::string_view kLatin1Right = "\x1b-A";

void appendLatin1(std::string& text, unsigned char c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the escape sequence at `at`: ESC, intermediate bytes, one final byte.
std::size_t escapeLength(std::string_view bytes, std::size_t at) {
  std::size_t end = at + 1;
  while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x2F) ++end;
  return end < bytes.size() ? end + 1 - at : bytes.size() - at;
}

}  // namespace

std::string latin1ToUtf8(std::string_view latin1) {
  std::string text;
  for (const unsigned char c : latin1) appendLatin1(text, c);
  return text;
}

std::string compoundTextToUtf8(std::string_view compound) {
  std::string text;
  bool inUtf8 = false;
  bool leftIsAscii = true;
  bool rightIsLatin1 = true;
  for (std::size_t at = 0; at < compound.size();) {
    if (compound[at] == kEscape) {
      const std::string_view sequence = compound.substr(at, escapeLength(compound, at));
      if (sequence == kUtf8Start) {
        inUtf8 = true;
      } else if (sequence == kUtf8End) {
        inUtf8 = false;
      } else if (sequence.size() >= 2 && (sequence[1] == '(' || sequence[1] == '$')) {
        leftIsAscii = sequence == kAsciiLeft;
      } else {
        rightIsLatin1 = sequence == kLatin1Right;
      }
      at += sequence.size();
      continue;
    }
    const auto c = static_cast<unsigned char>(compound[at++]);
    if (inUtf8) {
      text += static_cast<char>(c);
    } else if (c < 0x80 ? leftIsAscii || c < 0x20 : rightIsLatin1) {
      appendLatin1(text, c);
    }
  }
  return text;
}

}  // namespace mivora::x11text
