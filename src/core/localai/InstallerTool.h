#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace mivora {

class ProcessRunner;

// Runs one tool of an install to its end through `runner`: argv only, no time-out (a package
// installation may take minutes), its output to the null device, its error output collected,
// in the installers' environment (`VizaPythonEnvironmentInstaller::childEnvironment`).
//
// Returns none on exit status 0, else the failure message: the error output when it is
// UTF-8 (empty when there was none), else "exit code N". A tool that cannot be started throws
// `std::system_error`; a stop request ends the tool and throws `InstallCancelled`.
std::optional<std::string> runInstallerTool(ProcessRunner& runner,
                                            const std::vector<std::string>& arguments,
                                            std::stop_token stop);

}  // namespace mivora
