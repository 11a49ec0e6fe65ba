#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// The areas whose noted failures are also written to the debug output, as the user names them
// in ORVANTA_DEBUG: a comma-separated list. "all" (or "1") covers every component; any other
// area covers the components it names or names a word of ("mail" covers "mail library",
// "index" covers "file index" and "mail index"). Case and blanks around an area do not count.
class DebugAreas {
 public:
  static DebugAreas none() { return DebugAreas(); }
  static DebugAreas everything();
  static DebugAreas parse(std::string_view value);

  bool covers(std::string_view component) const;
  bool coversNothing() const { return !everything_ && areas_.empty(); }

 private:
  bool everything_ = false;
  std::vector<std::string> areas_;  // lower-case, without blanks around
};

}  // namespace mivora
