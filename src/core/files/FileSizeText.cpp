#include "core/files/FileSizeText.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace mivora {
namespace {

constexpr double kUnitStep = 1000.0;
constexpr std::array<std::string_view, 6> kUnits = {"kB", "MB", "GB", "TB", "PB", "EB"};

}  // namespace

std::string fileSizeText(std::uint64_t bytes) {
  if (bytes == 1) return "1 byte";
  if (bytes < static_cast<std::uint64_t>(kUnitStep)) return std::to_string(bytes) + " bytes";
  double value = static_cast<double>(bytes) / kUnitStep;
  std::size_t unit = 0;
  // Rounding decides the unit, so 999,999 bytes read "1.0 MB", not "1000.0 kB".
  while (value >= kUnitStep - 0.05 && unit + 1 < kUnits.size()) {
    value /= kUnitStep;
    ++unit;
  }
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.1f %s", value, kUnits[unit].data());
  return text.data();
}

}  // namespace mivora
