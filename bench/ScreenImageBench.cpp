// The screen image work of on-screen text capture: the content hash of a 2560 × 1600
// screenshot (every pass that ends at the hash pays it), its downscaling to 1280 before
// recognition, and the term normalisation of 8,000 characters of recognised text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/capture/CaptureContentHasher.h"
#include "core/capture/VisualEvidenceProcessor.h"

namespace {

using namespace mivora;

// A window-like picture: light rows with darker stripes of varying shade.
RgbaImage screenshot() {
  RgbaImage image = RgbaImage::filled(2560, 1600);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      std::uint8_t* pixel = image.pixel(x, y);
      const bool ink = (y / 12) % 3 == 0 && (x / 7) % 5 != 0;
      pixel[0] = ink ? static_cast<std::uint8_t>(x % 64) : 240;
      pixel[1] = ink ? static_cast<std::uint8_t>(y % 64) : 242;
      pixel[2] = 245;
    }
  return image;
}

// About 8,000 characters of window text: mixed words, numbers and some accented ones.
std::vector<std::string> recognisedLines() {
  const std::vector<std::string> words = {"Quarterly", "report", "2024", "Revenue", "café",
                                          "Menü",      "growth", "Q3",   "budget",  "naïve"};
  std::vector<std::string> lines;
  std::size_t characters = 0;
  for (int line = 0; characters < 8000; ++line) {
    std::string text;
    for (int word = 0; word < 8; ++word)
      text += words[static_cast<std::size_t>(line * 3 + word) % words.size()] +
              std::to_string(line % 97) + " ";
    characters += text.size();
    lines.push_back(std::move(text));
  }
  return lines;
}

void BM_ContentHash2560x1600(benchmark::State& state) {
  const RgbaImage image = screenshot();
  for (auto _ : state) benchmark::DoNotOptimize(CaptureContentHasher::hash(image));
}
BENCHMARK(BM_ContentHash2560x1600)->Unit(benchmark::kMicrosecond);

void BM_Downscale2560x1600To1280(benchmark::State& state) {
  const RgbaImage image = screenshot();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        VisualEvidenceProcessor::downscaled(image, VisualEvidenceProcessor::kRecognitionDimension));
}
BENCHMARK(BM_Downscale2560x1600To1280)->Unit(benchmark::kMillisecond);

void BM_NormalizedTerms8000Characters(benchmark::State& state) {
  const std::vector<std::string> lines = recognisedLines();
  for (auto _ : state) benchmark::DoNotOptimize(VisualEvidenceProcessor::normalizedTerms(lines));
}
BENCHMARK(BM_NormalizedTerms8000Characters)->Unit(benchmark::kMicrosecond);

}  // namespace
