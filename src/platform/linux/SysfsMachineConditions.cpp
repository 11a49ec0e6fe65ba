#include "platform/linux/SysfsMachineConditions.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/runtime/Text.h"
#include "platform/SafeFileReader.h"

namespace mivora {
namespace {

// A sysfs attribute is one short line; a page is the most the kernel writes.
constexpr std::size_t kMaxAttributeBytes = 4096;
// Zones list at most a dozen trips; the kernel numbers them from 0 without gaps.
constexpr int kMaxTripPoints = 64;

std::optional<std::string> attribute(const std::filesystem::path& file) {
  const auto contents = readRegularFile(file, kMaxAttributeBytes);
  if (!contents) return std::nullopt;
  return text::trimmedWhitespace(*contents);
}

// Millidegrees Celsius, as the thermal attributes are written.
std::optional<long long> millidegrees(const std::filesystem::path& file) {
  const auto text = attribute(file);
  if (!text || text->empty()) return std::nullopt;
  long long value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// The entries of a sysfs class folder whose names begin with `prefix` (there they are links
// to the devices; in fixture folders plain folders).
std::vector<std::filesystem::path> classEntries(const std::filesystem::path& folder,
                                                std::string_view prefix) {
  std::vector<std::filesystem::path> entries;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().string().starts_with(prefix)) entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

ThermalState zoneState(const std::filesystem::path& zone) {
  const auto temperature = millidegrees(zone / "temp");
  if (!temperature) return ThermalState::nominal;
  ThermalState state = ThermalState::nominal;
  for (int trip = 0; trip < kMaxTripPoints; ++trip) {
    const std::string name = "trip_point_" + std::to_string(trip);
    const auto type = attribute(zone / (name + "_type"));
    if (!type) break;
    const auto limit = millidegrees(zone / (name + "_temp"));
    // Firmware marks a trip it does not use with a temperature of zero or below.
    if (!limit || *limit <= 0 || *temperature < *limit) continue;
    if (*type == "critical") return ThermalState::critical;
    if (*type == "passive" || *type == "hot") state = ThermalState::serious;
  }
  return state;
}

}  // namespace

SysfsMachineConditions::SysfsMachineConditions(std::filesystem::path thermalFolder,
                                               std::filesystem::path powerSupplyFolder)
    : thermalFolder_(std::move(thermalFolder)), powerSupplyFolder_(std::move(powerSupplyFolder)) {}

std::uint64_t SysfsMachineConditions::physicalMemoryBytes() const {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

ThermalState SysfsMachineConditions::thermalState() const {
  ThermalState worst = ThermalState::nominal;
  for (const auto& zone : classEntries(thermalFolder_, "thermal_zone")) {
    worst = std::max(worst, zoneState(zone));
    if (worst == ThermalState::critical) break;
  }
  return worst;
}

bool SysfsMachineConditions::isOnBatteryPower() const {
  bool batteryDischarging = false;
  for (const auto& supply : classEntries(powerSupplyFolder_, "")) {
    const auto type = attribute(supply / "type");
    if (type == "Mains" && attribute(supply / "online") == "1") return false;
    // A peripheral's battery has the scope "Device"; the machine's has "System" or none.
    if (type == "Battery" && attribute(supply / "scope") != "Device" &&
        attribute(supply / "status") == "Discharging") {
      batteryDischarging = true;
    }
  }
  return batteryDischarging;
}

}  // namespace mivora
