// A browser session file: the first byte chooses a Chromium-family command log, a Firefox
// "mozLz40" session store, or the store's JSON text; the rest is the file.
#include "FuzzSupport.h"
#include "core/browser/ChromiumSession.h"
#include "core/browser/FirefoxSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  if (size == 0) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      (void)parseChromiumSession(file);
      break;
    case 1:
      (void)parseFirefoxSession(file);
      break;
    default:
      (void)parseFirefoxSessionJson(file);
      break;
  }
  return 0;
}
