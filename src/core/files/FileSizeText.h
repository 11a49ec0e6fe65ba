#pragma once

#include <cstdint>
#include <string>

namespace mivora {

// A file's size as the desktop writes it, in decimal units: "1 byte", "532 bytes", "1.5 kB",
// "12.3 MB". Pure; any thread.
std::string fileSizeText(std::uint64_t bytes);

}  // namespace mivora
