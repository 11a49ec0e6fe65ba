#pragma once

#include <filesystem>
#include <optional>
#include <sys/types.h>

#include "core/runtime/Date.h"

namespace mivora {

// When the process `pid` started, from its stat record (field 22, clock ticks after boot) and
// the boot time of the kernel's statistics ("btime"). Nothing when the process is gone or a
// record cannot be read. `procRoot` is "/proc" except in tests. Any thread.
std::optional<Date> processStartTime(pid_t pid,
                                     const std::filesystem::path& procRoot = "/proc");

}  // namespace mivora
