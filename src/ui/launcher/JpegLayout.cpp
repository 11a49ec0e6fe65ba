#include "ui/launcher/JpegLayout.h"

namespace mivora {
namespace {

constexpr unsigned char kMarkerStart = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kTemporary = 0x01;
constexpr unsigned char kFirstRestart = 0xD0;
constexpr unsigned char kLastRestart = 0xD7;
// Frame headers: 0xC0 to 0xCF but for the Huffman (0xC4) and arithmetic (0xCC) tables and the
// hierarchical expansion (0xC8).
constexpr unsigned char kFirstFrame = 0xC0;
constexpr unsigned char kLastFrame = 0xCF;
constexpr unsigned char kHuffmanTables = 0xC4;
constexpr unsigned char kExpansion = 0xC8;
constexpr unsigned char kArithmeticTables = 0xCC;
constexpr unsigned char kBaseline = 0xC0;
constexpr unsigned char kExtendedSequential = 0xC1;
constexpr unsigned char kProgressive = 0xC2;

bool isFrame(unsigned char marker) {
  return marker >= kFirstFrame && marker <= kLastFrame && marker != kHuffmanTables &&
         marker != kExpansion && marker != kArithmeticTables;
}

JpegLayout::Coding codingOf(unsigned char frame) {
  if (frame == kBaseline || frame == kExtendedSequential) return JpegLayout::Coding::sequential;
  if (frame == kProgressive) return JpegLayout::Coding::progressive;
  return JpegLayout::Coding::other;
}

class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}
  bool has(std::size_t at, std::size_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }
  unsigned char at(std::size_t index) const { return static_cast<unsigned char>(bytes_[index]); }
  int twoBytesAt(std::size_t index) const { return at(index) << 8 | at(index + 1); }

 private:
  std::string_view bytes_;
};

}  // namespace

std::optional<JpegLayout> JpegLayout::of(std::string_view head) {
  const Bytes bytes(head);
  if (!bytes.has(0, 2) || bytes.at(0) != kMarkerStart || bytes.at(1) != kStartOfImage) {
    return std::nullopt;
  }
  std::optional<JpegLayout> layout;
  std::size_t at = 2;
  while (bytes.has(at, 2)) {
    if (bytes.at(at) != kMarkerStart) return std::nullopt;
    const unsigned char marker = bytes.at(at + 1);
    if (marker == kMarkerStart) {  // fill byte before a marker
      ++at;
      continue;
    }
    at += 2;
    if (marker == kTemporary || (marker >= kFirstRestart && marker <= kLastRestart)) continue;
    if (!bytes.has(at, 2)) return std::nullopt;
    const std::size_t length = static_cast<std::size_t>(bytes.twoBytesAt(at));
    if (length < 2 || !bytes.has(at, length)) return std::nullopt;
    if (isFrame(marker)) {
      // Length (2), precision (1), height (2), width (2), components (1).
      if (length < 8) return std::nullopt;
      layout = JpegLayout{.coding = codingOf(marker),
                          .width = bytes.twoBytesAt(at + 5),
                          .height = bytes.twoBytesAt(at + 3),
                          .components = bytes.at(at + 7)};
    } else if (marker == kStartOfScan) {
      if (!layout || length < 3) return std::nullopt;
      layout->componentsInFirstScan = bytes.at(at + 2);
      return layout;
    }
    at += length;
  }
  return std::nullopt;
}

}  // namespace mivora
