#pragma once

#include <cstdint>
#include <filesystem>

namespace mivora {

// This process's resident memory in bytes: the second field of its "statm" record (pages)
// times the page size. 0 when the record cannot be read or parsed. `statm` is
// "/proc/self/statm" except in tests. Any thread.
std::int64_t residentMemoryBytes(const std::filesystem::path& statm = "/proc/self/statm");

}  // namespace mivora
