#include "core/localai/VizaRuntimePolicyManager.h"

#include <gtest/gtest.h>

#include <memory>

#include "NamedRows.h"
#include "platform/fake/FakeMachineConditions.h"

namespace mivora {
namespace {

constexpr std::uint64_t kGiB = FakeMachineConditions::kGiB;
using enum QuantizationMode;

enum class Power { mains, battery, serious, critical, pressure };

struct PolicyRow {
  const char* name;
  std::uint64_t memoryBytes;
  Power power;
  RuntimePolicy expected;  // maxCandidates, idle seconds, background, concurrent, precision
};

class ActivePolicy : public testing::TestWithParam<PolicyRow> {};

// Heat and memory pressure come before the battery: they tighten further.
TEST_P(ActivePolicy, followsMemoryHeatAndPowerSource) {
  const PolicyRow& row = GetParam();
  const auto conditions = std::make_shared<FakeMachineConditions>();
  conditions->setPhysicalMemoryBytes(row.memoryBytes);
  conditions->setOnBatteryPower(row.power != Power::mains);  // heat and pressure on battery too
  if (row.power == Power::serious) conditions->setThermalState(ThermalState::serious);
  if (row.power == Power::critical) conditions->setThermalState(ThermalState::critical);
  const VizaRuntimePolicyManager manager(conditions);
  EXPECT_EQ(manager.activePolicy(/*isMemoryPressureHigh=*/row.power == Power::pressure),
            row.expected);
}

constexpr RuntimePolicy kConstrained{10, 15, false, 1, int8};

INSTANTIATE_TEST_SUITE_P(
    VizaRuntimePolicy, ActivePolicy,
    testing::Values(
        PolicyRow{"EightGiBOnMains", 8 * kGiB, Power::mains, {12, 30, false, 1, int8}},
        PolicyRow{"EightGiBOnBatteryKeepsThirtySeconds", 8 * kGiB, Power::battery,
                  {12, 30, false, 1, int8}},
        PolicyRow{"EightGiBHot", 8 * kGiB, Power::serious, kConstrained},
        PolicyRow{"TenGiBIsStillLowMemory", 10 * kGiB, Power::mains, {12, 30, false, 1, int8}},
        PolicyRow{"SixteenGiBOnMains", 16 * kGiB, Power::mains, {24, 90, true, 2, fp16}},
        PolicyRow{"SixteenGiBOnBattery", 16 * kGiB, Power::battery, {24, 60, false, 2, fp16}},
        PolicyRow{"SixteenGiBHotOnBattery", 16 * kGiB, Power::serious, kConstrained},
        PolicyRow{"TwentyGiBIsStillStandard", 20 * kGiB, Power::mains, {24, 90, true, 2, fp16}},
        PolicyRow{"TwentyFourGiBOnMains", 24 * kGiB, Power::mains, {32, 180, true, 4, fp16}},
        PolicyRow{"ThirtyTwoGiBOnMains", 32 * kGiB, Power::mains, {32, 180, true, 4, fp16}},
        PolicyRow{"ThirtyTwoGiBOnBattery", 32 * kGiB, Power::battery, {32, 60, false, 2, fp16}},
        PolicyRow{"ThirtyTwoGiBCritical", 32 * kGiB, Power::critical, kConstrained},
        PolicyRow{"ThirtyTwoGiBUnderMemoryPressure", 32 * kGiB, Power::pressure, kConstrained}),
    rowName);

TEST(VizaRuntimePolicy, anOverrideHoldsEvenWhenCritical) {
  const auto conditions = std::make_shared<FakeMachineConditions>();
  conditions->setThermalState(ThermalState::critical);
  VizaRuntimePolicyManager manager(RuntimePolicy::performance24GBPlus, conditions);
  const RuntimePolicy override{5, 0.5, true, 3, int4};
  manager.setOverridePolicy(override);
  EXPECT_EQ(manager.activePolicy(/*isMemoryPressureHigh=*/true), override);
  manager.setOverridePolicy(std::nullopt);
  EXPECT_EQ(manager.activePolicy(/*isMemoryPressureHigh=*/false), kConstrained);
}

TEST(VizaRuntimePolicy, aGivenIntervalReplacesOnlyThePresetsInterval) {
  RuntimePolicy expected = RuntimePolicy::lowMemory8GB;
  expected.idleUnloadInterval = 45;
  EXPECT_EQ(RuntimePolicy::forMemory(8 * kGiB, 45.0), expected);
  EXPECT_EQ(RuntimePolicy::forMemory(8 * kGiB), RuntimePolicy::lowMemory8GB);
}

}  // namespace
}  // namespace mivora
