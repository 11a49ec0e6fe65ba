#pragma once

#include <filesystem>

#include "platform/MachineConditions.h"

namespace mivora {

// The machine's conditions as Linux tells them: the memory from sysconf, the heat from the
// thermal zones of sysfs, the power source from its power supplies. The two sysfs folders can
// be given, so tests read fixture folders laid out as sysfs lays them out.
class SysfsMachineConditions final : public MachineConditions {
 public:
  explicit SysfsMachineConditions(
      std::filesystem::path thermalFolder = "/sys/class/thermal",
      std::filesystem::path powerSupplyFolder = "/sys/class/power_supply");

  std::uint64_t physicalMemoryBytes() const override;
  // The worst zone: critical once a zone reaches its "critical" trip, serious once it reaches
  // a "passive" or "hot" trip, else nominal. No zones, no readable temperature or no trips
  // read as nominal.
  ThermalState thermalState() const override;
  // A system battery (not a device's, such as a wireless mouse's) reports "Discharging" and
  // no mains supply is online.
  bool isOnBatteryPower() const override;

 private:
  std::filesystem::path thermalFolder_;
  std::filesystem::path powerSupplyFolder_;
};

}  // namespace mivora
