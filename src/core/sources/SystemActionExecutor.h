#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/SystemToggle.h"
#include "platform/PermissionBackend.h"
#include "platform/ProcessRunner.h"

namespace mivora {

// Carries out the system toggles offered as results with the desktop's own tools, started with
// argument vectors only, and answers with a short status text. Each tool must start, end within
// the time-out and exit with status 0; otherwise the answer is the failure text and the failure
// is noted in the failure report. Blocks the calling thread until the tools have ended; keeps
// nothing between calls.
class SystemActionExecutor {
 public:
  struct Services {
    std::shared_ptr<ProcessRunner> runner;
    std::shared_ptr<PermissionBackend> permissions;
    // Empties every Trash of the user; false when it could not.
    std::function<bool()> emptyTrash;
    // Starts asking for calendar access and returns without waiting for the answer.
    std::function<void()> askCalendarAccess;
  };

  // How long one tool may run before it is ended and counted as failed.
  static constexpr std::chrono::milliseconds kToolTimeout{10'000};

  explicit SystemActionExecutor(Services services);

  // The shared runner, permission backend and Trash; calendar access is asked for through the
  // permission backend, on the calling thread.
  static Services standard();

  std::string performToggle(SystemToggle toggle);

  // Runs the program with its arguments (`arguments[0]` is the program) and answers what it
  // printed; nothing when it could not be started or printed something other than UTF-8. Its
  // exit status is not examined.
  std::optional<std::string> run(const std::vector<std::string>& arguments);

  // The first device of type exactly "wifi" in the terse listing of `nmcli -t -f DEVICE,TYPE
  // device` ("wlp2s0:wifi" per line, a colon in a field written "\:" and a backslash "\\").
  static std::optional<std::string> parseWifiDevice(std::string_view listing);

  // The answer when a toggle could not be carried out.
  static std::string failureText(SystemToggle toggle);

 private:
  ProcessRunner::Result runTool(const std::vector<std::string>& arguments);
  bool ranCleanly(const std::vector<std::string>& arguments);

  bool toggleDarkMode();
  std::string switchWifi(SystemToggle toggle, bool on);
  bool openNotificationSettings();
  bool setHiddenFilesShown(bool shown);
  std::string failed(SystemToggle toggle, std::string_view cause);

  Services services_;
};

}  // namespace mivora
