#include "platform/ResidentMemory.h"

#include <unistd.h>

#include <charconv>
#include <string>
#include <string_view>

#include "platform/SafeFileReader.h"

namespace mivora {
namespace {

// The record is one short line of seven numbers.
constexpr std::size_t kMaxRecordBytes = 4096;

}  // namespace

std::int64_t residentMemoryBytes(const std::filesystem::path& statm) {
  const auto record = readRegularFile(statm, kMaxRecordBytes);
  if (!record) return 0;
  std::string_view rest = *record;
  // Field 1 is the total size, field 2 the resident pages.
  const auto firstEnd = rest.find(' ');
  if (firstEnd == std::string_view::npos) return 0;
  rest.remove_prefix(firstEnd + 1);
  std::int64_t pages = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pages);
  if (error != std::errc() || end == rest.data() || pages < 0) return 0;
  if (end != rest.data() + rest.size() && *end != ' ' && *end != '\n') return 0;
  const long pageSize = sysconf(_SC_PAGESIZE);
  return pageSize > 0 ? pages * pageSize : 0;
}

}  // namespace mivora
