#pragma once

#include <cstdint>
#include <string>

namespace mivora {

// The program's resident memory, measured and written for display. Stateless; any thread.
class MemoryProfiler {
 public:
  static MemoryProfiler& shared();

  // 0 when the kernel's record cannot be read.
  std::int64_t currentResidentMemoryBytes() const;
  // The same measurement as `memoryText` writes it.
  std::string formattedResidentMemory() const;

  // A memory size in binary units, as memory is usually counted: "Zero KB", "512 bytes",
  // "1.50 KB", "12.3 MB", "153 MB" (three significant digits from a kilobyte on).
  static std::string memoryText(std::int64_t bytes);
};

}  // namespace mivora
