#include "platform/linux/SysfsMachineConditions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "NamedRows.h"

namespace mivora {
namespace {

struct MachineRow {
  const char* name;
  const char* fixture;  // a folder of tests/fixtures/sysfs laid out as /sys
  ThermalState thermal;
  bool onBattery;
};

class SysfsMachine : public testing::TestWithParam<MachineRow> {};

TEST_P(SysfsMachine, readsHeatAndPowerSourceAsSysfsLaysThemOut) {
  const MachineRow& row = GetParam();
  const auto sys = std::filesystem::path(MIVORA_TEST_FIXTURES) / "sysfs" / row.fixture / "class";
  const SysfsMachineConditions conditions(sys / "thermal", sys / "power_supply");
  EXPECT_EQ(conditions.thermalState(), row.thermal);
  EXPECT_EQ(conditions.isOnBatteryPower(), row.onBattery);
}

INSTANTIATE_TEST_SUITE_P(
    SysfsMachineConditions, SysfsMachine,
    testing::Values(
        // Trips marked unused (temperature 0) are never reached; cooling devices are no zones.
        MachineRow{"CoolLaptopOnMains", "laptop-cool-on-mains", ThermalState::nominal, false},
        MachineRow{"PassiveTripReachedOnBattery", "laptop-hot-on-battery", ThermalState::serious,
                   true},
        // The charger online wins over a battery that still says it discharges.
        MachineRow{"CriticalTripWithChargerOnline", "laptop-critical-on-mains",
                   ThermalState::critical, false},
        // A wireless mouse's battery is not the machine's; a zone without a temperature is skipped.
        MachineRow{"HotTripOnDesktopWithMouseBattery", "desktop-hot-with-wireless-mouse",
                   ThermalState::serious, false},
        MachineRow{"NoThermalZonesNorSupplies", "no-such-machine", ThermalState::nominal, false}),
    rowName);

TEST(SysfsMachineConditions, physicalMemoryIsTheMachinesWholeMemory) {
  const SysfsMachineConditions conditions;
  EXPECT_GT(conditions.physicalMemoryBytes(), std::uint64_t{256} << 20);
}

}  // namespace
}  // namespace mivora
