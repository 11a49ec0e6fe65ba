#include "platform/linux/ProcessProgress.h"

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <string>

#include "platform/SafeFileReader.h"

namespace mivora {
namespace {

// A stat record is a few hundred bytes; anything longer is not one.
constexpr std::size_t kMaxRecordBytes = 4096;
constexpr int kStateField = 3;
constexpr int kUserTimeField = 14;
constexpr int kSystemTimeField = 15;

std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<ProcessProgress::State> stateOf(std::string_view field) {
  if (field.size() != 1) return std::nullopt;
  switch (field.front()) {
    case 'R': return ProcessProgress::State::running;
    case 'S':
    case 'D':
    case 'I':
    case 'W':
    case 'P': return ProcessProgress::State::waiting;
    case 'T':
    case 't': return ProcessProgress::State::stopped;
    case 'Z':
    case 'X':
    case 'x': return ProcessProgress::State::ended;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<ProcessProgress> ProcessProgress::parse(std::string_view stat, long ticksPerSecond) {
  // The command name (field 2) is in parentheses and may itself hold spaces and ")", so fields
  // are counted after the last ")".
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos || ticksPerSecond <= 0) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  std::optional<State> state;
  std::optional<std::uint64_t> userTicks;
  for (int field = kStateField; field <= kSystemTimeField; ++field) {
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    const auto end = std::min(rest.find_first_of(" \n"), rest.size());
    const std::string_view value = rest.substr(0, end);
    rest.remove_prefix(end);
    if (field == kStateField) {
      state = stateOf(value);
      if (!state) return std::nullopt;
    } else if (field == kUserTimeField) {
      userTicks = number(value);
      if (!userTicks) return std::nullopt;
    } else if (field == kSystemTimeField) {
      const std::optional<std::uint64_t> systemTicks = number(value);
      if (!systemTicks) return std::nullopt;
      const auto ticks = static_cast<std::int64_t>(*userTicks + *systemTicks);
      return ProcessProgress{
          .state = *state,
          .processorTime = std::chrono::nanoseconds(ticks * 1'000'000'000 / ticksPerSecond)};
    }
  }
  return std::nullopt;
}

std::optional<ProcessProgress> ProcessProgress::of(pid_t pid,
                                                    const std::filesystem::path& procRoot) {
  if (pid <= 0) return std::nullopt;
  const std::optional<std::string> stat =
      readRegularFile(procRoot / std::to_string(pid) / "stat", kMaxRecordBytes);
  if (!stat) return std::nullopt;
  return parse(*stat, sysconf(_SC_CLK_TCK));
}

}  // namespace mivora
