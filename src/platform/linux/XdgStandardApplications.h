#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/StandardApplications.h"

namespace mivora {

// The terminal named by $TERMINAL (a command line, split without a shell), else the system's
// `x-terminal-emulator`, else the first installed of GNOME Terminal, Konsole and xterm; each is
// started in the folder (its working directory) with an argument vector. The calendar is the default application for "text/calendar"; mail goes
// through `xdg-email`. All run in a session of their own.
class XdgStandardApplications final : public StandardApplications {
 public:
  static constexpr const char* kFallbackTerminal = "x-terminal-emulator";
  // Tried in this order when the system names no terminal.
  static constexpr std::array<const char*, 3> kKnownTerminals = {"gnome-terminal", "konsole",
                                                                 "xterm"};
  static constexpr const char* kCalendarType = "text/calendar";
  static constexpr const char* kMailTool = "xdg-email";

  bool openTerminal(const std::filesystem::path& folder) override;
  bool openCalendar() override;
  // `xdg-email --attach <file>`, an argument vector: the file name is never read by a shell.
  bool composeMail(const std::filesystem::path& attachment) override;

  // The terminal's argument vector, its program resolved on $PATH; empty when neither
  // $TERMINAL nor a fallback names an installed program. Read at every call.
  static std::vector<std::string> terminalCommand();
};

}  // namespace mivora
