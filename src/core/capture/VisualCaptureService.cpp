#include "core/capture/VisualCaptureService.h"

#include <algorithm>

#include "core/capture/CaptureContentHasher.h"
#include "core/capture/VisualEvidenceProcessor.h"
#include "core/model/IndexPolicy.h"
#include "core/model/UserSettings.h"
#include "core/runtime/ShorterInterval.h"

namespace mivora {

// What one pass knows, gathered on the main thread when it starts.
struct VisualCaptureService::Pass {
  std::uint64_t number = 0;
  CaptureScheduler::Generation generation = 0;
  Date now;
  FrontmostApp::FrontWindow window;
  std::string app;
  std::string bundleId;
  std::string windowKey;
  bool sameWindow = false;
  bool isBrowser = false;
  IndexPolicy policy = IndexPolicy::defaultPolicy();
};

// What the background half found before recognition.
struct VisualCaptureService::Picture {
  bool withheld = false;  // nothing may be taken of this window
  FocusedWindow::Info window;
  std::optional<std::string> url;
  std::optional<RgbaImage> image;
  std::string error;  // when the picture failed
  std::uint64_t hash = 0;
};

VisualCaptureService::VisualCaptureService(MainLoop& mainLoop, Services services)
    : mainLoop_(mainLoop), services_(std::move(services)), scheduler_(mainLoop) {}

VisualCaptureService::~VisualCaptureService() = default;

std::chrono::milliseconds VisualCaptureService::intervalFrom(const char* variable) {
  return shorterIntervalFrom(variable, kInterval);
}

void VisualCaptureService::setHealth(VisualCaptureHealth health) { health_ = std::move(health); }

void VisualCaptureService::configure() {
  scheduler_.stop();
  passInFlight_.reset();
  if (!services_.settings->visualMivoraEnabled()) {
    setHealth(VisualCaptureHealth::of(VisualCaptureHealth::State::disabled));
    return;
  }
  if (!services_.settings->activityContextEnabled()) {
    setHealth(VisualCaptureHealth::paused(std::string(kRecordingOff)));
    return;
  }
  if (!services_.screen->hasAccess()) {
    if (health_.state != VisualCaptureHealth::State::permissionRequired)
      services_.screen->requestAccess();
    setHealth(VisualCaptureHealth::of(VisualCaptureHealth::State::permissionRequired));
    return;
  }
  setHealth(VisualCaptureHealth::of(VisualCaptureHealth::State::ready));
  std::weak_ptr<int> life = life_;
  scheduler_.start(services_.interval, /*immediate=*/true, [this, life] {
    if (!life.expired())
      sampleIfNeeded(services_.clock ? services_.clock->now() : std::chrono::system_clock::now());
  });
}

void VisualCaptureService::sampleIfNeeded(Date now) {
  if (passInFlight_) return;
  if (!services_.settings->visualMivoraEnabled() || !services_.settings->activityContextEnabled())
    return;
  const CapturePrivacyGate& gate = services_.gate();
  if (const auto context = gate.evaluateContext(); !context.isAllowed())
    return setHealth(VisualCaptureHealth::paused(context.reason()));
  const auto front = services_.frontmost->frontWindow();
  if (!front || front->isLauncher) return;
  const std::string bundleId = front->application.bundleId.value_or("");
  if (const auto app = gate.evaluateApp(bundleId); !app.isAllowed())
    return setHealth(VisualCaptureHealth::paused(app.reason()));
  if (const auto title = gate.evaluateTitle(front->title); !title.isAllowed())
    return setHealth(VisualCaptureHealth::paused(title.reason()));

  auto pass = std::make_shared<Pass>();
  pass->number = ++passesStarted_;
  pass->generation = scheduler_.currentGeneration();
  pass->now = now;
  pass->window = *front;
  pass->app = front->application.appName.value_or(std::string(kUnnamedApp));
  pass->bundleId = bundleId;
  pass->windowKey = bundleId + "::" + std::to_string(front->windowId) + "::" + front->title;
  pass->sameWindow = lastWindowKey_ == pass->windowKey;
  pass->isBrowser = services_.isBrowser(bundleId);
  pass->policy = IndexPolicy::fromSettings(*services_.settings);
  if (pass->sameWindow && now - lastHashCheck_ < kHashCheckInterval) return;
  passInFlight_ = pass->number;
  takePicture(std::move(pass));
}

bool VisualCaptureService::stillInFront(const FrontmostApp::FrontWindow& window) const {
  const auto front = services_.frontmost->frontWindow();
  return front && front->windowId == window.windowId && front->title == window.title;
}

bool VisualCaptureService::isCurrent(const Pass& pass) const {
  return passInFlight_ == pass.number && scheduler_.isCurrent(pass.generation);
}

void VisualCaptureService::end(const Pass& pass) {
  // A pass that `configure` overtook leaves a newer pass's mark alone.
  if (passInFlight_ == pass.number) passInFlight_.reset();
}

void VisualCaptureService::takePicture(std::shared_ptr<Pass> pass) {
  std::weak_ptr<int> life = life_;
  services_.runInBackground([this, life, pass] {
    Picture picture;
    // The window is read before any picture: what the policy withholds is never captured.
    picture.window = services_.readWindow(pass->window, pass->policy);
    picture.withheld = picture.window.withheld;
    if (!picture.withheld && pass->isBrowser) {
      picture.url = services_.frontTabURL(pass->bundleId, pass->window.title);
      picture.withheld = !picture.url;  // never the page the session file still names
    }
    if (!picture.withheld) {
      const std::vector<OnScreenWindow> windows = services_.screen->onScreenWindows();
      const auto shown = std::ranges::find(windows, pass->window.windowId, &OnScreenWindow::number);
      const std::int64_t pixels =
          shown == windows.end() ? 0 : std::int64_t{shown->width} * shown->height;
      if (shown == windows.end()) {
        picture.error = "the window is no longer on the screen";
      } else if (pixels > 0 && pixels <= ScreenCapture::kMaximumPixels) {
        WindowScreenshot shot = services_.screen->screenshot(shown->number);
        picture.image = std::move(shot.image);
        picture.error = std::move(shot.error);
        if (picture.image) picture.hash = CaptureContentHasher::hash(*picture.image);
      }
      // A window that came to the front meanwhile may cover this one's place in the picture.
      if (picture.image && !stillInFront(pass->window)) picture = Picture{.withheld = true};
    }
    mainLoop_.post([this, life, pass, picture = std::move(picture)]() mutable {
      if (!life.expired()) onPicture(pass, std::move(picture));
    });
  });
}

void VisualCaptureService::onPicture(std::shared_ptr<Pass> pass, Picture picture) {
  if (!isCurrent(*pass) || picture.withheld) return end(*pass);
  if (!picture.image) {
    if (!picture.error.empty()) setHealth(VisualCaptureHealth::failed(picture.error));
    return end(*pass);
  }
  lastHashCheck_ = pass->now;
  if (pass->sameWindow && lastContentHash_ == picture.hash &&
      pass->now - lastRecognition_ < kRecognitionInterval)
    return end(*pass);
  lastRecognition_ = pass->now;
  std::weak_ptr<int> life = life_;
  services_.runInBackground([this, life, pass, picture = std::move(picture)]() mutable {
    auto lines = recognisedLines(VisualEvidenceProcessor::downscaled(
        *picture.image, VisualEvidenceProcessor::kRecognitionDimension));
    // Read again: the document may have become known while the text was recognised.
    picture.window = services_.readWindow(pass->window, pass->policy);
    mainLoop_.post([this, life, pass, picture = std::move(picture),
                    lines = lines.value_or(std::vector<std::string>{})]() mutable {
      if (life.expired()) return;
      if (!isCurrent(*pass) || picture.window.withheld) return end(*pass);
      ActivityFrame frame{.time = pass->now,
                          .app = pass->app,
                          .bundleID = pass->bundleId,
                          .title = picture.window.title,
                          .url = picture.url,
                          .documentPath = pass->isBrowser ? std::nullopt : picture.window.documentPath,
                          .projectRoot = pass->isBrowser ? std::nullopt : picture.window.projectRoot};
      const std::vector<std::string> fresh = newLines(pass->windowKey, lines);
      lastContentHash_ = picture.hash;
      if (fresh.empty() && pass->sameWindow) return end(*pass);
      for (const std::string& line : fresh) frame.text += (frame.text.empty() ? "" : "\n") + line;
      services_.record(frame);
      lastWindowKey_ = pass->windowKey;
      setHealth(VisualCaptureHealth::captured(pass->now));
      end(*pass);
    });
  });
}

std::optional<std::vector<std::string>> VisualCaptureService::recognisedLines(
    const RgbaImage& image) {
  std::lock_guard lock(engineMutex_);
  if (!engine_ && !engineTried_) {
    engineTried_ = true;
    engine_ = services_.recognition->start();
  }
  if (!engine_) return std::nullopt;
  return engine_->recognize(image);
}

std::vector<std::string> VisualCaptureService::newLines(const std::string& windowKey,
                                                        const std::vector<std::string>& lines) {
  std::set<std::string> seen;
  if (const auto found = seenLines_.find(windowKey); found != seenLines_.end()) seen = found->second;
  std::vector<std::string> fresh;
  for (const std::string& line : lines) {
    if (line.empty() || !seen.insert(line).second) continue;
    fresh.push_back(line);
  }
  if (seenLines_.size() > kMaximumRememberedWindows) seenLines_.clear();
  seenLines_[windowKey] = std::move(seen);
  return fresh;
}

}  // namespace mivora
