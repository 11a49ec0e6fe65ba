// mivora-probe capture replay <script.json>
// The activity recorder, its privacy gate, the activity history and its stores, driven by a
// script of front windows, copies, opened results and locked spans over a fake clock; writes
// into this user's stores what the program would have written (tools/probe/README.md).
#include "core/capture/ActivityHistory.h"
#include "core/model/UserSettings.h"
#include "platform/IcuCalendar.h"
#include "probe/CaptureReplay.h"
#include "probe/CaptureScript.h"
#include "probe/Commands.h"
#include "probe/ProbeTime.h"

namespace mivora::probe {

nlohmann::json captureCommand(const Arguments& arguments, std::shared_ptr<ActivityHistory> history) {
  if (arguments.size() != 3 || arguments[1] != "replay") {
    throw UsageError("capture takes replay <script.json>");
  }
  const auto calendar = IcuCalendar::make();
  if (!calendar) throw UsageError("no calendar for this machine's time zone");
  const CaptureScript script = CaptureScript::parse(readJsonFile(arguments[2]), *calendar);
  const CaptureReplay::Outcome outcome =
      CaptureReplay(UserSettings::shared(), std::move(history)).run(script);
  nlohmann::json result = {{"frames", outcome.frames},
                           {"activities", outcome.activities},
                           {"from", formatInstant(script.start, calendar->timeZoneId())},
                           {"to", formatInstant(script.end, calendar->timeZoneId())}};
  if (!outcome.recording) result["recording"] = "off: nothing recorded";
  return result;
}

}  // namespace mivora::probe
