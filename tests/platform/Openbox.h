#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Eventually.h"
#include "XvfbServer.h"

namespace mivora::platformtest {

// openbox on the display of DISPLAY with the window tests' configuration (focus follows new
// windows; Alt+Space is left free), returned once it manages new windows; nothing when it did
// not get there. openbox names itself on the root window before it has finished starting, and
// a window mapped in between is never managed, so its startup command marks the moment.
inline std::unique_ptr<BackgroundProgram> startOpenbox() {
  auto openbox = std::make_unique<BackgroundProgram>(std::vector<std::string>{
      "openbox", "--config-file", MIVORA_TEST_FIXTURES "/openbox-rc.xml", "--startup",
      "xprop -root -f MIVORA_TEST_WM_READY 8s -set MIVORA_TEST_WM_READY yes"});
  const bool ready = eventually(
      [] { return outputOf({"xprop", "-root", "MIVORA_TEST_WM_READY"}).ends_with("\"yes\""); },
      std::chrono::seconds(20));
  if (!ready) return nullptr;
  return openbox;
}

}  // namespace mivora::platformtest
