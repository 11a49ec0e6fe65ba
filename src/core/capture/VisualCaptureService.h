#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture/CapturePrivacyGate.h"
#include "core/capture/CaptureScheduler.h"
#include "core/capture/FocusedWindow.h"
#include "core/capture/VisualCaptureHealth.h"
#include "core/runtime/Clock.h"
#include "core/runtime/MainLoop.h"
#include "core/store/ActivityFrame.h"
#include "platform/FrontmostApp.h"
#include "platform/ScreenCapture.h"
#include "platform/TextRecognition.h"

namespace mivora {

class UserSettings;

// On-screen text capture, the opt-in half of activity capture: once a second it looks at the
// window in front, and when the window changed, or its picture changed, or 15 s have passed
// since its text was last recognised, it recognises the text of that one window and records
// the lines not seen before in that window as a frame of the activity timeline. A picture is
// taken at most every 3 s for an unchanged window, and its 24 × 24 content hash decides
// whether recognition is needed; at most one recognition per 15 s for a window that looks the
// same. Nothing is looked at when the privacy gate pauses, and no picture is taken of a window
// whose title or document the index policy withholds (nor of one whose document is not known
// yet, as the window reader answers). The window is read again after recognition, and a
// picture taken while another window came to the front is dropped.
//
// Main thread; the window reads, the picture, the hash and recognition run in the background.
// One pass at a time; a pass begun before the last `configure` records nothing.
class VisualCaptureService {
 public:
  static constexpr std::chrono::seconds kInterval{1};
  // A test of the running program may shorten the interval with this variable, in milliseconds
  // (`intervalFrom`); it is no setting of the user's.
  static constexpr std::string_view kIntervalVariable = "MIVORA_VISUAL_CAPTURE_INTERVAL_MS";
  static constexpr std::chrono::seconds kHashCheckInterval{3};
  static constexpr std::chrono::seconds kRecognitionInterval{15};
  // Above this many windows the memory of seen lines is emptied.
  static constexpr std::size_t kMaximumRememberedWindows = 64;
  static constexpr std::string_view kUnnamedApp = "Application";
  static constexpr std::string_view kRecordingOff = "activity context is off";

  struct Services {
    std::shared_ptr<UserSettings> settings;
    std::shared_ptr<FrontmostApp> frontmost;
    std::function<const CapturePrivacyGate&()> gate;
    std::shared_ptr<ScreenCapture> screen;
    std::shared_ptr<TextRecognition> recognition;
    // Whether the application is one of the supported browsers.
    std::function<bool(const std::string& bundleId)> isBrowser;
    // The URL of the browser's front tab in the window of this title; nothing when no tab can
    // be told to be the one shown.
    std::function<std::optional<std::string>(const std::string& browserId,
                                             const std::string& windowTitle)>
        frontTabURL;
    std::function<FocusedWindow::Info(const FrontmostApp::FrontWindow&, const IndexPolicy&)>
        readWindow;
    std::function<void(const ActivityFrame&)> record;
    // Runs slow work away from the main thread, at low priority.
    std::function<void(std::function<void()>)> runInBackground;
    // The time of each pass; the system's when absent.
    std::shared_ptr<const Clock> clock;
    std::chrono::milliseconds interval = kInterval;
  };

  // The interval a value of `kIntervalVariable` asks for (null when it is not set): kInterval
  // unless it is a whole number of milliseconds from 1 to kInterval.
  static std::chrono::milliseconds intervalFrom(const char* variable);

  VisualCaptureService(MainLoop& mainLoop, Services services);
  ~VisualCaptureService();
  VisualCaptureService(const VisualCaptureService&) = delete;
  VisualCaptureService& operator=(const VisualCaptureService&) = delete;

  // Applies the switches and access: stops the passes and forgets the one in flight; then
  // off → "Off"; recording off → paused; access → "Ready" and a pass now and every interval;
  // else access is asked for once and the health says it is required.
  void configure();
  // Starts one pass unless one is running or capture is not allowed now.
  void sampleIfNeeded(Date now);

  const VisualCaptureHealth& health() const { return health_; }

 private:
  struct Pass;
  struct Picture;

  void setHealth(VisualCaptureHealth health);
  void takePicture(std::shared_ptr<Pass> pass);
  void onPicture(std::shared_ptr<Pass> pass, Picture picture);
  void end(const Pass& pass);
  bool isCurrent(const Pass& pass) const;
  // Any thread. Whether this window, with this title, is still the one in front.
  bool stillInFront(const FrontmostApp::FrontWindow& window) const;
  std::vector<std::string> newLines(const std::string& windowKey,
                                    const std::vector<std::string>& lines);
  std::optional<std::vector<std::string>> recognisedLines(const RgbaImage& image);

  MainLoop& mainLoop_;
  Services services_;
  CaptureScheduler scheduler_;
  VisualCaptureHealth health_;
  std::optional<std::uint64_t> passInFlight_;  // by pass number
  std::uint64_t passesStarted_ = 0;
  std::optional<std::string> lastWindowKey_;
  Date lastRecognition_;
  Date lastHashCheck_;
  std::optional<std::uint64_t> lastContentHash_;
  std::map<std::string, std::set<std::string>> seenLines_;  // by window key
  std::mutex engineMutex_;  // one recognition at a time; a cancelled pass may still run one
  std::unique_ptr<TextRecognition::Engine> engine_;  // guarded by engineMutex_; kept once started
  bool engineTried_ = false;                          // guarded by engineMutex_
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace mivora
