#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace mivora {

// Files are read in pieces of this size, so a file of any size is digested in bounded memory.
inline constexpr std::size_t kFileDigestChunkBytes = std::size_t{4} << 20;

// The SHA-256 digest of a file's contents as 64 lower-case hexadecimal digits. A file that
// cannot be opened or read throws `std::system_error`. Any thread.
std::string sha256HexOfFile(const std::filesystem::path& path);

}  // namespace mivora
