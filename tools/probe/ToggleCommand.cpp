#include <optional>
#include <string>

#include "core/model/SystemToggle.h"
#include "core/model/UserSettings.h"
#include "core/sources/SystemActionExecutor.h"
#include "platform/PermissionBackend.h"
#include "platform/ProcessRunner.h"
#include "platform/Trash.h"
#include "probe/Commands.h"

namespace mivora::probe {

using nlohmann::json;

namespace {

std::string toggleNames() {
  std::string names;
  for (const SystemToggle toggle : allCases<SystemToggle>()) {
    if (!names.empty()) names += ", ";
    names += toString(toggle);
  }
  return names;
}

}  // namespace

// Carries the toggle out for real, with the program's own tools and services.
json toggleCommand(const Arguments& arguments) {
  const std::optional<SystemToggle> toggle =
      arguments.size() == 2 ? enumFromString<SystemToggle>(arguments[1]) : std::nullopt;
  if (!toggle) throw UsageError("toggle takes one of: " + toggleNames());
  SystemActionExecutor executor(SystemActionExecutor::standard(
      {.runner = ProcessRunner::shared(),
       .permissions = PermissionBackend::shared(),
       .trash = Trash::shared()},
      UserSettings::shared()));
  return {{"toggle", arguments[1]}, {"status", executor.performToggle(*toggle)}};
}

}  // namespace mivora::probe
