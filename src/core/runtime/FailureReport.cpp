#include "core/runtime/FailureReport.h"

namespace mivora {

// Never destroyed: workers may note failures while the program's statics are torn down.
FailureReport& FailureReport::shared() {
  static FailureReport* const report = new FailureReport;
  return *report;
}

void FailureReport::note(std::string_view component, std::string_view what) {
  std::lock_guard lock(mutex_);
  auto counted = counts_.find(component);
  if (counted == counts_.end()) counted = counts_.emplace(std::string(component), 0).first;
  ++counted->second;
  // Under the lock, so lines of different threads never interleave.
  if (debugOutput_) *debugOutput_ << component << ": " << what << '\n' << std::flush;
}

void FailureReport::setDebugOutput(std::ostream* output) {
  std::lock_guard lock(mutex_);
  debugOutput_ = output;
}

FailureReport::Counts FailureReport::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

void FailureReport::writeCounts(std::ostream& output) const {
  const Counts counted = counts();
  output << "failures got past:";
  if (counted.empty()) output << " none";
  const char* separator = " ";
  for (const auto& [component, count] : counted) {
    output << separator << component << ' ' << count;
    separator = ", ";
  }
  output << '\n';
}

}  // namespace mivora
