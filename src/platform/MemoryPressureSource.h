#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ProcessWide.h"

namespace mivora {

class MemoryPressureSource;
template <>
std::shared_ptr<MemoryPressureSource> platformDefault<MemoryPressureSource>();

// How short of memory the machine is.
enum class MemoryPressureLevel { normal, warning, critical };

// Tells its observers when the machine's memory pressure changes level. The level starts
// normal; an observer hears only changes, never the same level twice in a row.
class MemoryPressureSource {
 public:
  using Observer = std::function<void(MemoryPressureLevel)>;
  using ObserverId = std::uint64_t;

  virtual ~MemoryPressureSource() = default;

  // Any thread. Calls `observer` on a thread of the source's choosing at each change of level
  // from now on. The source watches the system only while it has observers.
  virtual ObserverId addObserver(Observer observer) = 0;
  // Any thread. After it returns the observer is not called again (a call under way has
  // ended), so it must not be called from within the observer itself. An unknown id is ignored.
  virtual void removeObserver(ObserverId id) = 0;

  // The process-wide service: the system's pressure unless a test replaced it.
  static std::shared_ptr<MemoryPressureSource> shared() {
    return ProcessWide<MemoryPressureSource>::shared();
  }
  // Tests only: replaces the shared service (nullptr restores the default).
  static void setShared(std::shared_ptr<MemoryPressureSource> service) {
    ProcessWide<MemoryPressureSource>::setShared(std::move(service));
  }
};

}  // namespace mivora
