#pragma once

#include <cstdint>
#include <memory>

#include "platform/ProcessWide.h"

namespace mivora {

class MachineConditions;
template <>
std::shared_ptr<MachineConditions> platformDefault<MachineConditions>();

// How hot the machine runs, from cool to about to shut down.
enum class ThermalState { nominal, fair, serious, critical };

// What the machine offers and how it fares now: its memory, its heat and its power source.
// Each answer is read from the system at the call; what cannot be read counts as the easy
// case (nominal heat, mains power).
class MachineConditions {
 public:
  virtual ~MachineConditions() = default;

  // Any thread. The machine's physical memory in bytes.
  virtual std::uint64_t physicalMemoryBytes() const = 0;
  // Any thread. The hottest of the machine's thermal zones against its own trip points.
  virtual ThermalState thermalState() const = 0;
  // Any thread. The machine runs on its own battery, with no mains power connected.
  virtual bool isOnBatteryPower() const = 0;

  // The process-wide service: the system's answers unless a test replaced it.
  static std::shared_ptr<MachineConditions> shared() {
    return ProcessWide<MachineConditions>::shared();
  }
  // Tests only: replaces the shared service (nullptr restores the default).
  static void setShared(std::shared_ptr<MachineConditions> service) {
    ProcessWide<MachineConditions>::setShared(std::move(service));
  }
};

}  // namespace mivora
