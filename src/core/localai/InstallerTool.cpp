#include "core/localai/InstallerTool.h"

#include <system_error>

#include "core/localai/InstallCancelled.h"
#include "core/localai/VizaPythonEnvironmentInstaller.h"
#include "core/runtime/Text.h"
#include "platform/ProcessRunner.h"

namespace mivora {

std::optional<std::string> runInstallerTool(ProcessRunner& runner,
                                            const std::vector<std::string>& arguments,
                                            std::stop_token stop) {
  ProcessRunner::Options options;
  options.timeout = ProcessRunner::kNoTimeout;
  options.collectErrorOutput = true;
  options.environment = VizaPythonEnvironmentInstaller::childEnvironment();
  options.stop = stop;
  const auto result = runner.run(arguments, options);
  if (!result.launched) {
    throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                            arguments.empty() ? std::string() : arguments.front());
  }
  if (result.stopped) throw InstallCancelled();
  if (result.succeeded()) return std::nullopt;
  if (text::isValidUtf8(result.output)) return result.output;
  if (result.exitStatus) return "exit code " + std::to_string(*result.exitStatus);
  return "ended by signal " + std::to_string(result.signal.value_or(0));
}

}  // namespace mivora
