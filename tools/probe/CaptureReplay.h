#pragma once

#include <cstdint>
#include <memory>

#include "core/capture/ActivityHistory.h"
#include "core/model/UserSettings.h"
#include "probe/CaptureScript.h"

namespace mivora::probe {

// Carries out a capture script: the real activity recorder, on-screen text capture, privacy
// gate and activity history over a manual main loop and clock, with the front window, the
// window's files, the session's lock, the screen and text recognition played by fakes that
// follow the script. Writes into the history's stores.
class CaptureReplay {
 public:
  struct Outcome {
    bool recording = false;  // false: the recording switch is off and nothing was written
    std::int64_t frames = 0;      // timeline frames added
    std::int64_t activities = 0;  // evidence records added
  };

  CaptureReplay(std::shared_ptr<UserSettings> settings, std::shared_ptr<ActivityHistory> history)
      : settings_(std::move(settings)), history_(std::move(history)) {}

  Outcome run(const CaptureScript& script);

 private:
  std::shared_ptr<UserSettings> settings_;
  std::shared_ptr<ActivityHistory> history_;
};

}  // namespace mivora::probe
