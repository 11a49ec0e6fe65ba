#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace mivora::probe {

// Runs one probe command (`arguments` without the program name), printing JSON to `out`
// and errors to `err`. Returns the process exit status: 0, or 2 for a usage or input error.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace mivora::probe
