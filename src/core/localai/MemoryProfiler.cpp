#include "core/localai/MemoryProfiler.h"

#include <array>
#include <cstdio>

#include "platform/ResidentMemory.h"

namespace mivora {

MemoryProfiler& MemoryProfiler::shared() {
  static MemoryProfiler profiler;
  return profiler;
}

std::int64_t MemoryProfiler::currentResidentMemoryBytes() const { return residentMemoryBytes(); }

std::string MemoryProfiler::formattedResidentMemory() const {
  return memoryText(currentResidentMemoryBytes());
}

std::string MemoryProfiler::memoryText(std::int64_t bytes) {
  if (bytes <= 0) return "Zero KB";
  if (bytes == 1) return "1 byte";
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  static constexpr std::array<const char*, 5> kUnits = {"KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  while (value >= 999.5 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  const char* format = value < 9.995 ? "%.2f %s" : value < 99.95 ? "%.1f %s" : "%.0f %s";
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), format, value, kUnits[unit]);
  return text.data();
}

}  // namespace mivora
