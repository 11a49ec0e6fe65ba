#pragma once

#include <string>
#include <vector>

#include "platform/StandardApplications.h"

namespace mivora {

// The terminal named by $TERMINAL (a command line, split without a shell), else the system's
// `x-terminal-emulator`; the calendar is the default application for "text/calendar"; mail goes
// through `xdg-email`. All run in a session of their own.
class XdgStandardApplications final : public StandardApplications {
 public:
  static constexpr const char* kFallbackTerminal = "x-terminal-emulator";
  static constexpr const char* kCalendarType = "text/calendar";
  static constexpr const char* kMailTool = "xdg-email";

  bool openTerminal(const std::filesystem::path& folder) override;
  bool openCalendar() override;
  // `xdg-email --attach <file>`, an argument vector: the file name is never read by a shell.
  bool composeMail(const std::filesystem::path& attachment) override;

  // The terminal's argument vector, its program resolved on $PATH; empty when neither
  // $TERMINAL nor the fallback names an installed program. Read at every call.
  static std::vector<std::string> terminalCommand();
};

}  // namespace mivora
