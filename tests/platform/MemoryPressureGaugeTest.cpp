#include "platform/linux/MemoryPressureGauge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

using enum MemoryPressureLevel;

// What a kernel writes, with the figures of each row.
std::string pressureFile(const std::string& some, const std::string& full) {
  return "some avg10=" + some + " avg60=0.40 avg300=0.10 total=58700348\n" +
         "full avg10=" + full + " avg60=0.20 avg300=0.05 total=22772326\n";
}

std::string memInfo(const std::string& availableKiB) {
  return "MemTotal:       1000000 kB\nMemFree:          200000 kB\nMemAvailable:   " +
         availableKiB + " kB\nBuffers:           12000 kB\n";
}

TEST(MemoryPressureGauge, parsesTheStallLinesAndTheAvailableMemory) {
  EXPECT_EQ(parsePressureStall(pressureFile("12.50", "0.00")), (PressureStall{12.5, 0}));
  EXPECT_EQ(parsePressureStall("some avg10=3.00 avg60=0.00 avg300=0.00 total=1\n"),
            (PressureStall{3, 0}))
      << "a missing full line reads 0";
  EXPECT_EQ(parsePressureStall(""), std::nullopt);
  EXPECT_EQ(parsePressureStall("some avg10=lots avg60=0.00\n"), std::nullopt);
  EXPECT_EQ(parsePressureStall("full avg10=9.00 avg60=0.00\n"), std::nullopt);
  EXPECT_DOUBLE_EQ(parseAvailableMemoryFraction(memInfo("80000")).value(), 0.08);
  EXPECT_EQ(parseAvailableMemoryFraction("MemTotal: 1000 kB\n"), std::nullopt)
      << "kernels before MemAvailable";
  EXPECT_EQ(parseAvailableMemoryFraction("MemTotal: 0 kB\nMemAvailable: 0 kB\n"), std::nullopt);
}

struct StallRow {
  const char* name;
  MemoryPressureLevel current;
  PressureStall stall;
  MemoryPressureLevel next;
};

class StallLevel : public testing::TestWithParam<StallRow> {};

TEST_P(StallLevel, raisesAtTheThresholdsAndLowersBelowHalf) {
  const StallRow& row = GetParam();
  EXPECT_EQ(levelForPressureStall(row.current, row.stall), row.next);
}

INSTANTIATE_TEST_SUITE_P(
    MemoryPressureGauge, StallLevel,
    testing::Values(StallRow{"QuietStaysNormal", normal, {0, 0}, normal},
                    StallRow{"SomeJustBelowTenStaysNormal", normal, {9.99, 4.99}, normal},
                    StallRow{"SomeAtTenWarns", normal, {10, 0}, warning},
                    StallRow{"FullAtFiveIsCritical", normal, {6, 5}, critical},
                    StallRow{"WarningHeldAboveHalf", warning, {5, 0}, warning},
                    StallRow{"WarningHeldWhileFullAboveHalf", warning, {1, 2.5}, warning},
                    StallRow{"BothBelowHalfIsNormal", warning, {4.99, 2.49}, normal},
                    StallRow{"CriticalHeldAboveHalfOfFull", critical, {0, 2.5}, critical},
                    StallRow{"CriticalEasesToWarning", critical, {12, 1}, warning},
                    StallRow{"CriticalEndsBelowBothHalves", critical, {1, 1}, normal}),
    rowName);

struct AvailableRow {
  const char* name;
  MemoryPressureLevel current;
  double available;
  MemoryPressureLevel next;
};

class AvailableLevel : public testing::TestWithParam<AvailableRow> {};

TEST_P(AvailableLevel, raisesBelowTenAndFivePercentAndLowersAboveFifteen) {
  const AvailableRow& row = GetParam();
  EXPECT_EQ(levelForAvailableMemory(row.current, row.available), row.next);
}

INSTANTIATE_TEST_SUITE_P(
    MemoryPressureGauge, AvailableLevel,
    testing::Values(AvailableRow{"PlentyIsNormal", normal, 0.5, normal},
                    AvailableRow{"TenPercentIsStillNormal", normal, 0.10, normal},
                    AvailableRow{"BelowTenPercentWarns", normal, 0.099, warning},
                    AvailableRow{"BelowFivePercentIsCritical", warning, 0.049, critical},
                    AvailableRow{"WarningHeldUpToFifteen", warning, 0.15, warning},
                    AvailableRow{"CriticalEasesToWarning", critical, 0.12, warning},
                    AvailableRow{"AboveFifteenIsNormal", critical, 0.151, normal}),
    rowName);

TEST(MemoryPressureGauge, tellsOnlyChangesAndFallsBackToTheAvailableMemory) {
  const storetest::ScratchFolder proc;
  const auto pressure = proc / "pressure-memory";
  const auto meminfo = proc.write("meminfo", memInfo("500000"));
  MemoryPressureGauge gauge(pressure, meminfo);

  std::vector<std::optional<MemoryPressureLevel>> heard;
  const auto pollWith = [&](const std::string& some, const std::string& full) {
    proc.write("pressure-memory", pressureFile(some, full));
    heard.push_back(gauge.poll());
  };
  pollWith("0.00", "0.00");
  pollWith("10.00", "0.00");
  pollWith("11.20", "1.00");
  pollWith("4.00", "2.00");
  EXPECT_EQ(heard, (std::vector<std::optional<MemoryPressureLevel>>{std::nullopt, warning,
                                                                    std::nullopt, normal}));

  // Without stall information (no file, or a kernel that refuses it) the available memory decides.
  std::filesystem::remove(pressure);
  proc.write("meminfo", memInfo("40000"));
  EXPECT_EQ(gauge.poll(), critical);
  EXPECT_EQ(gauge.poll(), std::nullopt);
  proc.write("meminfo", "nonsense\n");
  EXPECT_EQ(gauge.poll(), std::nullopt) << "an unreadable reading keeps the level";
  EXPECT_EQ(gauge.level(), critical);
}

}  // namespace
}  // namespace mivora
