#pragma once

#include <string>

namespace mivora {

// A random (version 4) UUID in its standard upper-case 8-4-4-4-12 form. Any thread.
std::string randomUuid();

}  // namespace mivora
