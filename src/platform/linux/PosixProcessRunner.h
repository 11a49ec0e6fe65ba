#pragma once

#include <string>
#include <vector>

#include "platform/ProcessRunner.h"

namespace mivora {

// Runs tools as children of this program, started with posix_spawn. Each child gets its own
// process group, so the end of a time-out reaches the tool and whatever it started (a shell's
// commands), and it inherits no descriptor besides its standard streams. Holds no state: any
// number of threads may run tools at once.
class PosixProcessRunner final : public ProcessRunner {
 public:
  Result run(const std::vector<std::string>& arguments, const Options& options) override;
};

}  // namespace mivora
