#pragma once

#include <string>
#include <string_view>

namespace mivora {

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits. Used where a file format
// names things by it (the shared thumbnail cache), never for security.
std::string md5Hex(std::string_view bytes);

// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace mivora
