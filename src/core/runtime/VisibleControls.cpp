#include "core/runtime/VisibleControls.h"

#include <algorithm>

namespace mivora::text {
namespace {

constexpr std::string_view kLineBreak = "\u23CE";    // ⏎
constexpr std::string_view kDelete = "\u2421";       // ␡
constexpr std::string_view kReplacement = "\uFFFD";  // �
constexpr unsigned char kDel = 0x7F;
// C1 controls, U+0080 to U+009F, are 0xC2 followed by 0x80 to 0x9F in UTF-8.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1Last = 0x9F;

bool isC0(unsigned char byte) { return byte < 0x20; }

// U+2400 + code: E2 90 80 + code in UTF-8, as every C0 code is below 0x40.
std::string controlPicture(unsigned char code) {
  return {'\xE2', '\x90', static_cast<char>(0x80 + code)};
}

}  // namespace

std::string withVisibleControls(std::string_view utf8) {
  const auto isControlByte = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return isC0(byte) || byte == kDel || byte == kC1Lead;
  };
  if (std::none_of(utf8.begin(), utf8.end(), isControlByte)) return std::string(utf8);

  std::string shown;
  shown.reserve(utf8.size() + 8);
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    const auto byte = static_cast<unsigned char>(utf8[at]);
    if (byte == '\n' || byte == '\r') {
      shown += kLineBreak;
    } else if (isC0(byte)) {
      shown += controlPicture(byte);
    } else if (byte == kDel) {
      shown += kDelete;
    } else if (byte == kC1Lead && at + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[at + 1]) <= kC1Last &&
               static_cast<unsigned char>(utf8[at + 1]) >= 0x80) {
      shown += kReplacement;
      ++at;
    } else {
      shown += utf8[at];
    }
  }
  return shown;
}

}  // namespace mivora::text
