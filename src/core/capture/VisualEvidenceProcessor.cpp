#include "core/capture/VisualEvidenceProcessor.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/runtime/Text.h"

namespace mivora {
namespace {

// Screen text is mostly ASCII, where folding is lower-casing and every byte one character; ICU
// is asked only for the rest.
bool isAscii(const std::string& text) { return text::isAscii(text); }

std::vector<std::string> runs(const std::string& text) {
  if (isAscii(text)) return text::words(text, text::WordCase::lowered);
  return text::words(text::lowercased(text::folded(text)), text::WordCase::kept,
                     {.wholeCharacters = true});
}

std::string prefix(const std::string& run) {
  if (isAscii(run)) return run.substr(0, VisualEvidenceProcessor::kMaximumTermLength);
  return text::graphemePrefix(run, VisualEvidenceProcessor::kMaximumTermLength);
}

std::size_t characterCount(const std::string& term) {
  return isAscii(term) ? term.size() : text::graphemeCount(term);
}

// The source columns (or rows) [first, last) that new pixel `index` of `newLength` covers.
std::pair<int, int> covered(int index, int newLength, int length) {
  const int first = static_cast<int>(static_cast<long long>(index) * length / newLength);
  const int last = static_cast<int>(static_cast<long long>(index + 1) * length / newLength);
  return {first, std::max(last, first + 1)};
}

// The average of the source pixels in the rectangle, channel by channel.
void averageInto(const RgbaImage& image, std::pair<int, int> columns, std::pair<int, int> rows,
                 std::uint8_t* target) {
  std::array<std::uint32_t, RgbaImage::kBytesPerPixel> sums{};
  for (int y = rows.first; y < rows.second; ++y) {
    const std::uint8_t* source = image.pixel(columns.first, y);
    for (int x = columns.first; x < columns.second; ++x, source += RgbaImage::kBytesPerPixel)
      for (std::size_t channel = 0; channel < sums.size(); ++channel) sums[channel] += source[channel];
  }
  const auto count = static_cast<std::uint32_t>((columns.second - columns.first) *
                                                (rows.second - rows.first));
  for (std::size_t channel = 0; channel < sums.size(); ++channel)
    target[channel] = static_cast<std::uint8_t>((sums[channel] + count / 2) / count);
}

}  // namespace

RgbaImage VisualEvidenceProcessor::downscaled(const RgbaImage& image, int maximumDimension) {
  const int longer = std::max(image.width, image.height);
  if (maximumDimension <= 0 || image.isEmpty() || longer <= maximumDimension) return image;
  const double scale = static_cast<double>(maximumDimension) / longer;
  RgbaImage smaller = RgbaImage::filled(std::max(1, static_cast<int>(scale * image.width)),
                                        std::max(1, static_cast<int>(scale * image.height)));
  for (int y = 0; y < smaller.height; ++y) {
    const auto rows = covered(y, smaller.height, image.height);
    for (int x = 0; x < smaller.width; ++x)
      averageInto(image, covered(x, smaller.width, image.width), rows, smaller.pixel(x, y));
  }
  return smaller;
}

std::vector<std::string> VisualEvidenceProcessor::normalizedTerms(
    const std::vector<std::string>& texts) {
  std::vector<std::string> terms;
  std::unordered_set<std::string> taken;
  for (const std::string& text : texts) {
    for (const std::string& run : runs(text)) {
      std::string term = prefix(run);
      if (characterCount(term) <= 1 || !taken.insert(term).second) continue;
      terms.push_back(std::move(term));
      if (terms.size() == kMaximumTerms) return terms;
    }
  }
  return terms;
}

}  // namespace mivora
