#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace mivora {

// What the command line asks of the program. The evaluation mode ("--live-eval <input>
// <output>") is decided before, by LiveEval::arguments; here "--live-eval" with fewer than two
// paths is taken as given and the program starts as usual.
struct CommandLine {
  enum class Action {
    start,    // the launcher (or, when one runs already, present it)
    toggle,   // show the launcher, or hide it when it shows
    help,     // print the usage
    version,  // print the version
    mistake,  // an argument the program does not know: the usage on standard error, exit 2
  };

  Action action = Action::start;
  std::string mistake;           // with Action::mistake: what was wrong, in a few words
  bool choosesPlatform = false;  // Qt's "-platform" was given
  bool namesDisplay = false;     // Qt's "-display" was given

  // `argv` holds the program path first. Besides the program's own options, the toolkit's
  // standard ones (-platform, -display, -style, -session, …) are accepted with their values.
  static CommandLine parse(std::span<const char* const> argv);

  static std::string usage();
  static std::string versionLine();  // "Orvanta <version>"

  // Why the launcher cannot open a window, in one sentence; nothing when it can. `environment`
  // reads a variable (like getenv). The window system is X11 unless QT_QPA_PLATFORM or
  // "-platform" chooses another.
  std::optional<std::string> missingDisplay(
      const std::function<const char*(const char*)>& environment) const;
};

}  // namespace mivora
