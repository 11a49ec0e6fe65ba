#include "platform/ProcessStartTime.h"

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/SafeFileReader.h"

namespace mivora {
namespace {

// Both records are a few hundred bytes; anything longer is not what we expect.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The ticks after boot at which the process started. The command name (field 2) is in
// parentheses and may itself hold spaces and ")", so fields are counted after the last ")".
std::optional<std::uint64_t> startTicks(std::string_view stat) {
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  // After the name comes field 3; the start time is field 22, the 20th from here.
  for (int field = 3;; ++field) {
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    const auto end = rest.find(' ');
    const auto value = rest.substr(0, end);
    if (field == 22) return number(value);
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end);
  }
}

std::optional<std::uint64_t> bootSeconds(std::string_view stat) {
  constexpr std::string_view key = "btime ";
  for (std::size_t lineStart = 0; lineStart < stat.size();) {
    auto lineEnd = stat.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = stat.size();
    const auto line = stat.substr(lineStart, lineEnd - lineStart);
    if (line.starts_with(key)) return number(line.substr(key.size()));
    lineStart = lineEnd + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Date> processStartTime(pid_t pid, const std::filesystem::path& procRoot) {
  if (pid <= 0) return std::nullopt;
  const auto processStat =
      readRegularFile(procRoot / std::to_string(pid) / "stat", kMaxRecordBytes);
  const auto systemStat = readRegularFile(procRoot / "stat", kMaxRecordBytes);
  if (!processStat || !systemStat) return std::nullopt;
  const auto ticks = startTicks(*processStat);
  const auto boot = bootSeconds(*systemStat);
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  if (!ticks || !boot || ticksPerSecond <= 0) return std::nullopt;
  const auto sinceBoot = std::chrono::duration<double>(static_cast<double>(*ticks) /
                                                       static_cast<double>(ticksPerSecond));
  return Date(std::chrono::seconds(*boot)) +
         std::chrono::duration_cast<Date::duration>(sinceBoot);
}

}  // namespace mivora
