#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture/ActivityHistory.h"
#include "core/capture/CapturePrivacyGate.h"
#include "core/capture/CaptureScheduler.h"
#include "core/capture/FocusedWindow.h"
#include "core/runtime/Clock.h"
#include "core/runtime/MainLoop.h"
#include "core/store/TabRecord.h"
#include "platform/FrontmostApp.h"

namespace mivora {

class BrowserTabService;
class UserSettings;

// The activity recorder: while recording is on it looks every 10 seconds at the window in
// front (the application, its title and document, or a browser's front tab), asks the privacy
// gate, and writes a frame to the activity timeline; a copy the clipboard history kept asks for
// an extra sample that also stores a "copied" activity. A window that has not been in front long
// enough to be read (`CaptureWindowReader`) is sampled again as soon as it may be, so a window
// that a sample found just come to the front is not lost. At most once a minute per browser it
// stores a snapshot of that browser's tabs. It remembers the project folder of the last
// sample, which gives the launcher the front application's workspace. Switching recording off
// empties the recorded activity.
//
// Main thread, except `workspace`. The slow reads (the window's files, a browser's session
// files) run in the background; one sample at a time, and a sample begun under an older
// configuration writes nothing.
class ActivityObserver {
 public:
  static constexpr std::chrono::seconds kInterval{10};
  // A test of the running program may shorten the interval with this variable, in milliseconds
  // (1 to 10,000); it is no setting of the user's.
  static constexpr std::string_view kIntervalVariable = "MIVORA_ACTIVITY_SAMPLE_INTERVAL_MS";
  // A sample repeating the last stored one within this long is not stored again.
  static constexpr std::chrono::seconds kRepeatWindow{60};
  static constexpr std::chrono::seconds kTabSnapshotInterval{60};
  // The launcher's question: the front application's workspace seen within this long.
  static constexpr std::chrono::seconds kWorkspaceAge{900};
  // The name given to an application that has none.
  static constexpr std::string_view kUnnamedApp = "Application";

  struct FrontTab {
    std::string title;
    std::string url;
  };

  // Everything the recorder reaches; the program fills it in its composition root.
  struct Services {
    std::shared_ptr<UserSettings> settings;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<FrontmostApp> frontmost;
    std::function<const CapturePrivacyGate&()> gate;
    std::shared_ptr<ActivityHistory> history;  // its timeline is where frames go
    // The browser's front tab, when its window (of this title) shows one that can be read.
    std::function<std::optional<FrontTab>(const std::string& browserId, const std::string& windowTitle)>
        frontTab;
    // The browser's open tabs now, as the timeline keeps them.
    std::function<std::vector<TabRecord>(const std::string& browserId, Date at)> tabSnapshot;
    std::function<FocusedWindow::Info(const FrontmostApp::FrontWindow&, const IndexPolicy&)>
        readWindow;
    // Runs slow work away from the main thread, at low priority.
    std::function<void(std::function<void()>)> runInBackground;
    // Between two samples.
    std::chrono::milliseconds interval = kInterval;
  };

  // The interval a value of `kIntervalVariable` asks for (null when it is not set): kInterval
  // unless it is a whole number of milliseconds from 1 to kInterval.
  static std::chrono::milliseconds intervalFrom(const char* variable);

  // Any thread. The browser's front tab in the window of this title, from its session files
  // as `tabs` reads them: a tab counts only when the window's title begins with the tab's title.
  static std::optional<FrontTab> frontTabFromSessions(BrowserTabService& tabs,
                                                      const std::string& browserId,
                                                      const std::string& windowTitle);
  // Any thread. The browser's open tabs from its session files, as the timeline keeps them.
  static std::vector<TabRecord> tabSnapshotFromSessions(BrowserTabService& tabs,
                                                        const std::string& browserId, Date at);

  ActivityObserver(MainLoop& mainLoop, Services services);
  ~ActivityObserver();
  ActivityObserver(const ActivityObserver&) = delete;
  ActivityObserver& operator=(const ActivityObserver&) = delete;

  // Applies the recording switch: always from a clean slate (schedule stopped, the sample in
  // flight forgotten, the last sample and project forgotten); on: the legacy import in the
  // background and a sample now and every interval; off: the history and timeline emptied.
  void configure();
  // Starts one sample. The clipboard passes its entry's id ("clip::…") and the name of the
  // application the copy came from; nothing is sampled when another application is in front.
  void sample(const std::optional<std::string>& clipboardId = std::nullopt,
              const std::optional<std::string>& expectedAppName = std::nullopt);
  // Any thread. The project folder of the last stored sample, when recording is on, it was of
  // this application, and it is at most `maxAge` old.
  std::optional<std::string> workspace(const std::optional<std::string>& appName, Date now,
                                       std::chrono::seconds maxAge) const;

 private:
  struct Sample;
  struct Reading;
  struct LastActivity {
    Date date;
    std::string app;
    std::optional<std::string> title;
    std::optional<std::string> documentPath;
    std::optional<std::string> url;
  };
  struct LastProject {
    std::string app;
    std::string root;
    Date date;
  };

  bool recordingIsOn() const;
  void finish(const Sample& sample, Reading reading);
  // Takes an extra sample after the delay, unless a later one was asked for meanwhile or the
  // recorder was configured anew.
  void sampleAfter(std::chrono::milliseconds delay);
  void store(const Sample& sample, const Reading& reading);
  bool repeatsLast(const LastActivity& activity) const;
  void clearRecorded() const;

  MainLoop& mainLoop_;
  Services services_;
  CaptureScheduler scheduler_;
  std::optional<CaptureScheduler::Generation> inFlight_;  // the sample running, by generation
  std::uint64_t extraSamples_ = 0;  // extra samples asked for by `sampleAfter`; the last one counts
  std::optional<LastActivity> last_;
  std::map<std::string, Date> lastTabSnapshot_;  // by browser id
  mutable std::mutex projectMutex_;
  std::optional<LastProject> lastProject_;  // guarded by projectMutex_
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace mivora
