#include "probe/CaptureReplay.h"

#include <algorithm>
#include <set>

#include "core/capture/ActivityObserver.h"
#include "core/capture/CapturePrivacyGate.h"
#include "core/capture/FocusedWindow.h"
#include "core/capture/VisualCaptureService.h"
#include "core/runtime/ManualMainLoop.h"
#include "platform/SupportedBrowsers.h"
#include "platform/fake/FakeFrontmostApp.h"
#include "platform/fake/FakeScreenCapture.h"
#include "platform/fake/FakeSessionState.h"
#include "platform/fake/FakeTextRecognition.h"
#include "platform/fake/FakeWindowDocuments.h"

namespace mivora::probe {
namespace {

using std::chrono::milliseconds;

constexpr int kPictureSide = 48;

// A picture whose content hash changes with the lines it shows.
RgbaImage pictureOf(const std::vector<std::string>& lines) {
  std::uint64_t seed = std::hash<std::string>{}(std::to_string(lines.size()));
  for (const std::string& line : lines) seed = seed * 1099511628211ull ^ std::hash<std::string>{}(line);
  RgbaImage image = RgbaImage::filled(kPictureSide, kPictureSide);
  for (int y = 0; y < kPictureSide; ++y) {
    for (int x = 0; x < kPictureSide; ++x) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      std::uint8_t* pixel = image.pixel(x, y);
      pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(seed >> 56);
    }
  }
  return image;
}

FrontmostApp::FrontWindow frontWindowOf(const ScriptWindow& window) {
  return {.application = {.appName = window.app, .bundleId = window.bundleId},
          .processId = window.pid,
          .windowId = window.windowId,
          .title = window.title};
}

// The script's front tab as the session files would give it: only when the window's title
// begins with the tab's title.
std::optional<ScriptTab> frontTabOf(const ScriptWindow* window, const std::string& windowTitle) {
  if (!window || !window->frontTab || !windowTitle.starts_with(window->frontTab->title))
    return std::nullopt;
  return window->frontTab;
}

// The moments at which what the fakes answer changes, or something happens, in order.
std::vector<Date> changePoints(const CaptureScript& script) {
  std::set<Date> points;
  for (const ScriptWindow& window : script.windows) points.insert({window.at, window.until});
  for (const ScriptSpan& span : script.locked) points.insert({span.at, span.until});
  for (const ScriptCopy& copy : script.copies) points.insert(copy.at);
  for (const ScriptOpened& opened : script.opened) points.insert(opened.at);
  std::vector<Date> ordered;
  for (const Date point : points) {
    if (point > script.start && point <= script.end) ordered.push_back(point);
  }
  if (ordered.empty() || ordered.back() != script.end) ordered.push_back(script.end);
  return ordered;
}

SearchCandidate candidateOf(const ScriptOpened& opened) {
  SearchCandidate::Fields fields{.id = opened.id, .type = opened.type, .title = opened.title,
                                 .subtitle = opened.subtitle};
  if (opened.path) fields.path = Url::fromFilePath(*opened.path);
  return SearchCandidate(std::move(fields));
}

// The fakes, set from the script at each moment.
struct Stage {
  std::shared_ptr<FakeFrontmostApp> frontmost = std::make_shared<FakeFrontmostApp>();
  std::shared_ptr<FakeSessionState> session = std::make_shared<FakeSessionState>();
  std::shared_ptr<FakeScreenCapture> screen = std::make_shared<FakeScreenCapture>();
  std::shared_ptr<FakeTextRecognition> recognition = std::make_shared<FakeTextRecognition>();
  FakeWindowDocuments documents;
  const ScriptWindow* front = nullptr;

  void show(const CaptureScript& script, Date now) {
    session->setLocked(script.isLockedAt(now));
    front = script.windowAt(now);
    frontmost->setFrontWindow(front ? std::optional(frontWindowOf(*front)) : std::nullopt);
    if (!front) {
      screen->setWindows({});
      return;
    }
    if (front->document) documents.set(front->pid, {{*front->document, now}});
    screen->setWindows({{.number = front->windowId, .processId = front->pid,
                         .owner = front->app.value_or(""), .title = front->title,
                         .width = kPictureSide, .height = kPictureSide}});
    screen->setImage(front->windowId, pictureOf(front->text));
    recognition->setImageLines(front->text);
  }

  std::vector<CapturePrivacyGate::ScreenWindow> screenWindows() const {
    if (!front) return {};
    return {{.owner = front->app.value_or(""), .title = front->title}};
  }
};

}  // namespace

CaptureReplay::Outcome CaptureReplay::run(const CaptureScript& script) {
  Outcome outcome;
  if (!settings_->activityContextEnabled()) return outcome;
  outcome.recording = true;
  const std::int64_t framesBefore = history_->timeline()->frameCount();
  const std::int64_t activitiesBefore = history_->evidenceIndex()->count();

  auto clock = std::make_shared<ManualClock>(script.start);
  ManualMainLoop loop(clock.get());
  Stage stage;
  const CapturePrivacyLexicon lexicon =
      CapturePrivacyLexicon::load(MivoraResources::bundle());
  const CapturePrivacyGate gate({.session = stage.session,
                                 .settings = settings_,
                                 .screenWindows = [&stage] { return stage.screenWindows(); },
                                 .lexicon = &lexicon});
  const auto readWindow = [&stage](const FrontmostApp::FrontWindow& window, const IndexPolicy& policy) {
    return FocusedWindow::read(window, policy, stage.documents);
  };
  const auto runNow = [](std::function<void()> work) { work(); };
  const auto gateOf = [&gate]() -> const CapturePrivacyGate& { return gate; };

  ActivityObserver observer(
      loop,
      {.settings = settings_,
       .clock = clock,
       .frontmost = stage.frontmost,
       .gate = gateOf,
       .history = history_,
       .frontTab = [&stage](const std::string&, const std::string& windowTitle)
           -> std::optional<ActivityObserver::FrontTab> {
         const auto tab = frontTabOf(stage.front, windowTitle);
         if (!tab) return std::nullopt;
         return ActivityObserver::FrontTab{tab->title, tab->url};
       },
       .tabSnapshot =
           [&stage](const std::string& browserId, Date at) {
             const SupportedBrowser* browser = supportedBrowserWithId(browserId);
             const std::string name = browser ? std::string(browser->appName) : browserId;
             std::vector<ScriptTab> tabs = stage.front ? stage.front->tabs : std::vector<ScriptTab>{};
             if (tabs.empty() && stage.front && stage.front->frontTab) tabs.push_back(*stage.front->frontTab);
             std::vector<TabRecord> records;
             for (const ScriptTab& tab : tabs) {
               const bool front = stage.front->frontTab && stage.front->frontTab->url == tab.url;
               records.push_back({at, name, tab.title, tab.url, front});
             }
             return records;
           },
       .readWindow = readWindow,
       .runInBackground = runNow});
  VisualCaptureService visual(
      loop,
      {.settings = settings_,
       .frontmost = stage.frontmost,
       .gate = gateOf,
       .screen = stage.screen,
       .recognition = stage.recognition,
       .isBrowser = [](const std::string& id) { return supportedBrowserWithId(id) != nullptr; },
       .frontTabURL = [&stage](const std::string&, const std::string& windowTitle)
           -> std::optional<std::string> {
         const auto tab = frontTabOf(stage.front, windowTitle);
         if (!tab) return std::nullopt;
         return tab->url;
       },
       .readWindow = readWindow,
       .record = [this](const ActivityFrame& frame) { history_->timeline()->record(frame); },
       .runInBackground = runNow,
       .clock = clock});

  stage.show(script, script.start);
  observer.configure();
  visual.configure();
  loop.runPending();
  for (const Date point : changePoints(script)) {
    // What is due before this moment sees the script as it was; what is due at it, as it is.
    const auto step = std::chrono::duration_cast<milliseconds>(point - clock->now());
    loop.advance(step - milliseconds(1));
    stage.show(script, point);
    loop.advance(milliseconds(1));
    for (const ScriptCopy& copy : script.copies) {
      if (copy.at != point) continue;
      const auto app = copy.app ? copy.app : (stage.front ? stage.front->app : std::nullopt);
      observer.sample(copy.id, app.value_or(std::string(ActivityObserver::kUnnamedApp)));
      loop.runPending();
    }
    for (const ScriptOpened& opened : script.opened) {
      if (opened.at == point) {
        history_->record(candidateOf(opened), opened.kind, opened.app,
                         IndexPolicy::fromSettings(*settings_), point);
      }
    }
  }
  outcome.frames = history_->timeline()->frameCount() - framesBefore;
  outcome.activities = history_->evidenceIndex()->count() - activitiesBefore;
  return outcome;
}

}  // namespace mivora::probe
