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

class Trash;
class UserSettings;

// Carries out the system toggles offered as results with the desktop's own tools, started with
// argument vectors only, and answers with a short status text. Each tool must start, end within
// the time-out and exit with status 0; otherwise the answer says in words what could not be
// done and why ("Couldn't turn Wi-Fi off: NetworkManager is not running") and the failure is
// noted in the failure report. Blocks the calling thread until the tools have ended; keeps
// nothing between calls.
class SystemActionExecutor {
 public:
  struct Services {
    std::shared_ptr<ProcessRunner> runner;
    std::shared_ptr<PermissionBackend> permissions;
    // Empties every Trash of the user; false when it could not.
    std::function<bool()> emptyTrash;
    // Main thread. Switches the calendar context on and, when no calendar can be read, opens
    // Settings where calendar folders are added; returns without waiting.
    std::function<void()> askCalendarAccess;
    // Main thread. Switches mail search on and opens Settings where mail is set up.
    std::function<void()> showMailSettings;
  };

  // What a toggle came to: the status text, and whether it was done.
  struct Result {
    std::string text;
    bool succeeded = false;
  };

  // How long one tool may run before it is ended and counted as failed.
  static constexpr std::chrono::milliseconds kToolTimeout{10'000};

  explicit SystemActionExecutor(Services services);

  // The platform's services the standard set is made of.
  struct Platform {
    std::shared_ptr<ProcessRunner> runner;
    std::shared_ptr<PermissionBackend> permissions;
    std::shared_ptr<Trash> trash;
  };

  // The platform's runner, permission backend and Trash; the permission rows switch the
  // calendar or mail source on in `settings`, and Settings opens through `openSettingsPane`.
  static Services standard(Platform platform, std::shared_ptr<UserSettings> settings);

  // The permission rows (`allowFullDiskAccess`, `allowCalendarAccess`) on the main thread
  // only: they write settings and open a window.
  Result perform(SystemToggle toggle);
  std::string performToggle(SystemToggle toggle) { return perform(toggle).text; }

  // Runs the program with its arguments (`arguments[0]` is the program) and answers what it
  // printed; nothing when it could not be started or printed something other than UTF-8. Its
  // exit status is not examined.
  std::optional<std::string> run(const std::vector<std::string>& arguments);

  // The first device of type exactly "wifi" in the terse listing of `nmcli -t -f DEVICE,TYPE
  // device` ("wlp2s0:wifi" per line, a colon in a field written "\:" and a backslash "\\").
  static std::optional<std::string> parseWifiDevice(std::string_view listing);

  // The answer when a toggle could not be carried out, with its cause in words:
  // "Couldn't lock the screen: loginctl exited with status 1".
  static std::string failureText(SystemToggle toggle, std::string_view cause);
  // Why a tool's run failed, in words: "NetworkManager is not running" for nmcli's status 8,
  // "<tool> is not installed", "<tool> did not end within 10 seconds", "<tool> exited with
  // status N", "<tool> was ended by signal N".
  static std::string causeOf(const std::vector<std::string>& arguments,
                             const ProcessRunner::Result& result);

 private:
  ProcessRunner::Result runTool(const std::vector<std::string>& arguments);
  bool ranCleanly(const std::vector<std::string>& arguments);
  bool noteFailure(const std::vector<std::string>& arguments, const ProcessRunner::Result& result);

  Result done(std::string_view text) const { return {std::string(text), true}; }
  Result doneOrFailed(SystemToggle toggle, bool succeeded, std::string_view text);
  Result failed(SystemToggle toggle, std::string_view cause);

  bool toggleDarkMode();
  Result switchWifi(SystemToggle toggle, bool on);
  bool openNotificationSettings();
  bool setHiddenFilesShown(bool shown);

  Services services_;
  // The cause of the last failed tool run, in words.
  std::string lastCause_;
};

}  // namespace mivora
