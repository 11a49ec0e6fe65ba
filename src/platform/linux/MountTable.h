#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// The mount points of this process's mount table (/proc/self/mountinfo).
struct MountTable {
  // The mount points, in the table's order.
  static std::vector<std::string> read();
  // A field of the table as it names it: a space, tab, newline and backslash are written as
  // three octal digits.
  static std::string unescaped(std::string_view field);
};

}  // namespace mivora
