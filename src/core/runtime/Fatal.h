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

}  // namespace mivora
