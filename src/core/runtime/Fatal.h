#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace mivora {

// The few failures the system treats as fatal (a missing resource bundle, an invalid query
// lexicon, a records store that cannot be opened) are raised through this hook. The
// application installs a handler that prints the message and exits; without one, `fatal`
// throws `FatalError`, which is what tests expect.
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using FatalHandler = std::function<void(const std::string& message)>;

// Replaces the handler (an empty handler restores the throwing default). Returns the old one.
FatalHandler setFatalHandler(FatalHandler handler);

// Calls the handler; if the handler returns, throws `FatalError`.
[[noreturn]] void fatal(const std::string& message);

// The component the program's handler notes a fatal failure under in the failure report.
inline constexpr const char* kFatalReportName = "fatal error";

// The application's handler: notes the message in the failure report (so it reaches the
// program's failure log), writes "<program>: <message>" on standard error and ends the
// process with EXIT_FAILURE at once, on whichever thread the failure was raised. It never runs
// the static destructors (`std::exit` would): on a pool worker the shared pool's destructor
// would join the very thread running it, and other threads would keep using services torn down
// under them. Handing the ending to the main thread is no way out either, as the main thread
// may itself be waiting for that worker. Only the application installs it.
FatalHandler endingProcessHandler(std::string program);

}  // namespace mivora
