#pragma once

#include <string>

#include "core/runtime/Fatal.h"

namespace mivora {

// Tells the user, in one message window, why Orvanta stops: a program started from the
// desktop's menu has no terminal for its standard error.
class FatalMessageWindow {
 public:
  // A handler that first shows the message window, when the failure is raised on the thread
  // of the application's widgets (the window needs it), and then hands the message on to
  // `ending`, which ends the program. Anywhere else, and without an application of widgets
  // (no display), it hands the message on at once.
  static FatalHandler showingBefore(FatalHandler ending);

  // The window's text: what happened, in the program's words, and what the user can do.
  static std::string text(const std::string& message);
};

}  // namespace mivora
