#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>

namespace mivora::testenv {

// Processor time (clock ticks) used by the process `root` and every process below it: what they
// used themselves and what their children they waited for used. 0 once `root` has gone.
inline long long processorTicksOfTree(long long root) {
  struct Looked {
    long long parent = 0;
    long long ticks = 0;
  };
  std::map<long long, Looked> processes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t end = line.rfind(')');  // the program's name may hold anything
    if (end == std::string::npos) continue;
    std::istringstream fields(line.substr(end + 2));
    std::string skipped;
    Looked looked;
    long long user = 0, system = 0, childrenUser = 0, childrenSystem = 0;
    fields >> skipped >> looked.parent;  // state, parent
    for (int field = 5; field <= 13; ++field) fields >> skipped;
    fields >> user >> system >> childrenUser >> childrenSystem;
    looked.ticks = user + system + childrenUser + childrenSystem;
    processes[std::stoll(name)] = looked;
  }
  const auto isInTree = [&](long long process) {
    for (int depth = 0; process > 1 && depth < 64; ++depth) {
      if (process == root) return true;
      const auto found = processes.find(process);
      if (found == processes.end()) return false;
      process = found->second.parent;
    }
    return false;
  };
  long long ticks = 0;
  for (const auto& [process, looked] : processes) {
    if (isInTree(process)) ticks += looked.ticks;
  }
  return ticks;
}

}  // namespace mivora::testenv
