#include "core/runtime/FailureReport.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <system_error>
#include <typeinfo>
#include <utility>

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
  if (debugOutput_ && debugAreas_.covers(component)) {
    *debugOutput_ << component << ": " << what << '\n' << std::flush;
  }
  if (logOutput_) logOutput_(std::string(component) + ": " + std::string(what));
}

void FailureReport::setLogOutput(std::function<void(std::string_view line)> output) {
  std::lock_guard lock(mutex_);
  logOutput_ = std::move(output);
}

void FailureReport::setDebugOutput(std::ostream* output, DebugAreas areas) {
  std::lock_guard lock(mutex_);
  debugOutput_ = output;
  debugAreas_ = std::move(areas);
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

namespace {

std::string typeName(const std::type_info& type) {
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> readable(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(type.name());
}

}  // namespace

std::string failureCause(const std::exception& error) {
  std::string cause = typeName(typeid(error));
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    const std::error_code& code = system->code();
    cause += " (" + std::string(code.category().name()) + " " + std::to_string(code.value()) +
             ": " + code.message() + ")";
  }
  return cause;
}

std::string currentFailureCause() {
  try {
    throw;
  } catch (const std::exception& error) {
    return failureCause(error);
  } catch (...) {
    return "an exception that is no std::exception";
  }
}

}  // namespace mivora
