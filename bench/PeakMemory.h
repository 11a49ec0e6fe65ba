#pragma once

#include <cstdio>
#include <fstream>
#include <string>

namespace mivora::bench {

// "VmHWM" (the peak) or "VmRSS" of /proc/self/status, in MB; 0 when it cannot be read.
inline double statusMegabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  }
  return 0;
}

// Lets the kernel count the peak resident memory from now on.
inline void resetPeakMemory() {
  if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", clear);
    std::fclose(clear);
  }
}

}  // namespace mivora::bench
