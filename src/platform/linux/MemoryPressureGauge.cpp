#include "platform/linux/MemoryPressureGauge.h"

#include <charconv>
#include <string>
#include <utility>

#include "core/runtime/Text.h"
#include "platform/SafeFileReader.h"

namespace mivora {
namespace {

// Both files are a few hundred bytes to a few kilobytes.
constexpr std::size_t kMaxProcFileBytes = 64 * 1024;

constexpr double kWarningSomeAvg10 = 10;
constexpr double kCriticalFullAvg10 = 5;
constexpr double kCriticalAvailableFraction = 0.05;
constexpr double kWarningAvailableFraction = 0.10;
constexpr double kNormalAvailableFraction = 0.15;

template <typename Number>
std::optional<Number> number(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Calls `visit` with each line of `text`, without its line feed.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    visit(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// The "avg10=" figure of a stall line such as "some avg10=1.50 avg60=0.20 avg300=0.05 total=9".
std::optional<double> avg10(std::string_view line) {
  constexpr std::string_view key = " avg10=";
  const auto start = line.find(key);
  if (start == std::string_view::npos) return std::nullopt;
  auto value = line.substr(start + key.size());
  value = value.substr(0, value.find(' '));
  return number<double>(value);
}

// The kibibytes of a meminfo line "MemTotal:       24682156 kB" after its key.
std::optional<std::uint64_t> kibibytes(std::string_view rest) {
  rest = text::trimmedSpacesAndTabs(rest);
  if (rest.ends_with(" kB")) rest.remove_suffix(3);
  return number<std::uint64_t>(text::trimmedSpacesAndTabs(rest));
}

}  // namespace

std::optional<PressureStall> parsePressureStall(std::string_view text) {
  std::optional<double> some;
  std::optional<double> full;
  forEachLine(text, [&](std::string_view line) {
    if (line.starts_with("some ")) some = avg10(line);
    if (line.starts_with("full ")) full = avg10(line);
  });
  if (!some) return std::nullopt;
  return PressureStall{*some, full.value_or(0)};
}

std::optional<double> parseAvailableMemoryFraction(std::string_view text) {
  std::optional<std::uint64_t> total;
  std::optional<std::uint64_t> available;
  forEachLine(text, [&](std::string_view line) {
    if (line.starts_with("MemTotal:")) total = kibibytes(line.substr(9));
    if (line.starts_with("MemAvailable:")) available = kibibytes(line.substr(13));
  });
  if (!total || !available || *total == 0) return std::nullopt;
  return static_cast<double>(*available) / static_cast<double>(*total);
}

MemoryPressureLevel levelForPressureStall(MemoryPressureLevel current, PressureStall stall) {
  using enum MemoryPressureLevel;
  if (stall.fullAvg10 >= kCriticalFullAvg10) return critical;
  if (current == critical && stall.fullAvg10 >= kCriticalFullAvg10 / 2) return critical;
  if (stall.someAvg10 >= kWarningSomeAvg10) return warning;
  const bool bothBelowHalf = stall.someAvg10 < kWarningSomeAvg10 / 2 &&
                             stall.fullAvg10 < kCriticalFullAvg10 / 2;
  if (current != normal && !bothBelowHalf) return warning;
  return normal;
}

MemoryPressureLevel levelForAvailableMemory(MemoryPressureLevel current,
                                            double availableFraction) {
  using enum MemoryPressureLevel;
  if (availableFraction < kCriticalAvailableFraction) return critical;
  if (availableFraction < kWarningAvailableFraction) return warning;
  if (current != normal && availableFraction <= kNormalAvailableFraction) return warning;
  return normal;
}

MemoryPressureGauge::MemoryPressureGauge(std::filesystem::path pressureFile,
                                         std::filesystem::path memInfoFile)
    : pressureFile_(std::move(pressureFile)), memInfoFile_(std::move(memInfoFile)) {}

std::optional<MemoryPressureLevel> MemoryPressureGauge::poll() {
  const auto next = nextLevel();
  if (!next || *next == level_) return std::nullopt;
  level_ = *next;
  return level_;
}

// A kernel built without stall information has no pressure file; one booted with "psi=0"
// refuses to open it. Either way the memory still available decides.
std::optional<MemoryPressureLevel> MemoryPressureGauge::nextLevel() const {
  if (const auto text = readRegularFile(pressureFile_, kMaxProcFileBytes)) {
    if (const auto stall = parsePressureStall(*text)) return levelForPressureStall(level_, *stall);
  }
  if (const auto text = readRegularFile(memInfoFile_, kMaxProcFileBytes)) {
    if (const auto fraction = parseAvailableMemoryFraction(*text)) {
      return levelForAvailableMemory(level_, *fraction);
    }
  }
  return std::nullopt;
}

}  // namespace mivora
