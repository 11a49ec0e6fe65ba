// mivora-probe capture replay <script.json>
// The activity recorder, its privacy gate, the activity history and its stores, driven by a
// script of front windows, copies, opened results and locked spans over a fake clock; writes
// into this user's stores what the program would have written (tools/probe/README.md).
#include "probe/Commands.h"

namespace mivora::probe {

nlohmann::json captureCommand(const Arguments& arguments) {
  if (arguments.size() != 3 || arguments[1] != "replay") {
    throw UsageError("capture takes replay <script.json>");
  }
  throw UsageError("capture replay: not available yet");
}

}  // namespace mivora::probe
