#pragma once

#include <atomic>
#include <cstdint>

#include "platform/MachineConditions.h"

namespace mivora {

// Answers with what the test set: 16 GiB, nominal heat and mains power at first.
class FakeMachineConditions final : public MachineConditions {
 public:
  static constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

  std::uint64_t physicalMemoryBytes() const override { return memoryBytes_; }
  ThermalState thermalState() const override { return thermal_; }
  bool isOnBatteryPower() const override { return onBattery_; }

  void setPhysicalMemoryBytes(std::uint64_t bytes) { memoryBytes_ = bytes; }
  void setThermalState(ThermalState state) { thermal_ = state; }
  void setOnBatteryPower(bool value) { onBattery_ = value; }

 private:
  std::atomic<std::uint64_t> memoryBytes_ = 16 * kGiB;
  std::atomic<ThermalState> thermal_ = ThermalState::nominal;
  std::atomic<bool> onBattery_ = false;
};

}  // namespace mivora
