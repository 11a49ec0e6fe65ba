#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/MemoryPressureSource.h"

namespace mivora {

// The memory line of the kernel's pressure stall information: the share of the last ten
// seconds, in percent, in which some tasks ("some") or all of them ("full") waited for memory.
struct PressureStall {
  double someAvg10 = 0;
  double fullAvg10 = 0;
  friend bool operator==(const PressureStall&, const PressureStall&) = default;
};

// Reads "/proc/pressure/memory": the "some" line is needed, a missing "full" line reads 0.
std::optional<PressureStall> parsePressureStall(std::string_view text);

// The share of memory still available, MemAvailable / MemTotal of "/proc/meminfo"; nothing
// when either is missing or the total is 0.
std::optional<double> parseAvailableMemoryFraction(std::string_view text);

// The level after `current` for a stall reading: critical from a "full" of 5, warning from a
// "some" of 10; a level once reached is held until its figure falls below half its threshold,
// and normal returns only when both have.
MemoryPressureLevel levelForPressureStall(MemoryPressureLevel current, PressureStall stall);

// The level after `current` without stall information: critical below 5 % of memory
// available, warning below 10 %; once raised, normal returns only above 15 %.
MemoryPressureLevel levelForAvailableMemory(MemoryPressureLevel current, double availableFraction);

// Reads the machine's memory pressure at each `poll()` and says when its level changed: from
// the stall information where the kernel keeps it, else from the memory still available.
// One thread at a time.
class MemoryPressureGauge {
 public:
  explicit MemoryPressureGauge(std::filesystem::path pressureFile = "/proc/pressure/memory",
                               std::filesystem::path memInfoFile = "/proc/meminfo");

  // The new level when it differs from the last one; nothing when it stayed or nothing could
  // be read.
  std::optional<MemoryPressureLevel> poll();
  MemoryPressureLevel level() const { return level_; }
  // Forgets the level read so far: back to normal.
  void reset() { level_ = MemoryPressureLevel::normal; }

 private:
  std::optional<MemoryPressureLevel> nextLevel() const;

  std::filesystem::path pressureFile_;
  std::filesystem::path memInfoFile_;
  MemoryPressureLevel level_ = MemoryPressureLevel::normal;
};

}  // namespace mivora
