#include "core/capture/ActivityObserver.h"

#include "core/browser/BrowserTabService.h"
#include "core/model/MetadataKey.h"
#include "core/model/UserSettings.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/ShorterInterval.h"
#include "core/runtime/Text.h"
#include "platform/SupportedBrowsers.h"

namespace mivora {
namespace {

std::vector<SearchCandidate> tabsOf(BrowserTabService& service, const std::string& browserId) {
  std::vector<SearchCandidate> tabs;
  for (const SearchCandidate& tab : *service.tabsForRecording()) {
    if (tab.metadataValue(std::string(MetadataKey::browserBundleId)) == browserId) tabs.push_back(tab);
  }
  return tabs;
}

std::string urlOf(const SearchCandidate& tab) {
  return tab.metadataValue(std::string(MetadataKey::tabURL)).value_or("");
}

// Session files lag the window: a tab is the front one only when the window's title begins
// with its title, never the page the session file still names.
std::optional<ActivityObserver::FrontTab> sessionFrontTab(BrowserTabService& service,
                                                          const std::string& browserId,
                                                          const std::string& windowTitle) {
  std::optional<ActivityObserver::FrontTab> front;
  for (const SearchCandidate& tab : tabsOf(service, browserId)) {
    const std::string& title = tab.title();
    if (!windowTitle.starts_with(title)) continue;
    if (!front || title.size() > front->title.size()) front = {title, urlOf(tab)};
  }
  return front;
}

std::vector<TabRecord> sessionTabSnapshot(BrowserTabService& service, const std::string& browserId,
                                          Date at) {
  const SupportedBrowser* browser = supportedBrowserWithId(browserId);
  std::vector<TabRecord> records;
  for (const SearchCandidate& tab : tabsOf(service, browserId)) {
    records.push_back({.time = at,
                       .browser = browser ? std::string(browser->appName) : browserId,
                       .title = tab.title(),
                       .url = urlOf(tab)});
  }
  return records;
}

std::optional<std::string> nonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::chrono::milliseconds ActivityObserver::intervalFrom(const char* variable) {
  return shorterIntervalFrom(variable, kInterval);
}

struct ActivityObserver::Sample {
  std::optional<std::string> clipboardId;
  std::string app;
  std::string bundleId;
  FrontmostApp::FrontWindow window;
  IndexPolicy policy;
  CaptureScheduler::Generation generation = 0;
  Date now;
  bool isBrowser = false;
  bool takesTabSnapshot = false;
};

// What the background read found.
struct ActivityObserver::Reading {
  FocusedWindow::Info window;
  std::optional<FrontTab> tab;  // a browser's; without it a browser's sample is dropped
  std::vector<TabRecord> tabs;  // the snapshot, when the sample takes one
};

std::optional<ActivityObserver::FrontTab> ActivityObserver::frontTabFromSessions(
    BrowserTabService& tabs, const std::string& browserId, const std::string& windowTitle) {
  return sessionFrontTab(tabs, browserId, windowTitle);
}

std::vector<TabRecord> ActivityObserver::tabSnapshotFromSessions(BrowserTabService& tabs,
                                                                 const std::string& browserId,
                                                                 Date at) {
  return sessionTabSnapshot(tabs, browserId, at);
}

ActivityObserver::ActivityObserver(MainLoop& mainLoop, Services services)
    : mainLoop_(mainLoop), services_(std::move(services)), scheduler_(mainLoop) {}

ActivityObserver::~ActivityObserver() = default;

bool ActivityObserver::recordingIsOn() const { return services_.settings->activityContextEnabled(); }

void ActivityObserver::configure() {
  scheduler_.stop();
  inFlight_.reset();
  last_.reset();
  {
    std::lock_guard lock(projectMutex_);
    lastProject_.reset();
  }
  if (!recordingIsOn()) {
    std::weak_ptr<int> life = life_;
    mainLoop_.post([this, life] {
      if (!life.expired()) clearRecorded();
    });
    return;
  }
  services_.runInBackground(
      [history = services_.history, clock = services_.clock, gate = services_.gate] {
        history->importLegacyCaptures(gate().lexicon(), clock->now());
      });
  std::weak_ptr<int> life = life_;
  scheduler_.start(services_.interval, /*immediate=*/true, [this, life] {
    if (!life.expired()) sample();
  });
}

void ActivityObserver::sample(const std::optional<std::string>& clipboardId,
                              const std::optional<std::string>& expectedAppName) {
  if (!recordingIsOn() || inFlight_) return;
  const CapturePrivacyGate& gate = services_.gate();
  if (!gate.evaluateContext().isAllowed()) return;
  const auto front = services_.frontmost->frontWindow();
  if (!front || front->isLauncher) return;
  const std::optional<std::string>& name = front->application.appName;
  const bool named = name && !name->empty();
  if (expectedAppName && (!named || *name != *expectedAppName)) return;
  const std::string bundleId = front->application.bundleId.value_or("");
  if (!gate.evaluateApp(bundleId).isAllowed()) return;
  // The window's own title too: the index policy may withhold a title ("Change password")
  // before the title test below would see it, and the window is sensitive all the same.
  if (!front->title.empty() && !gate.evaluateTitle(front->title).isAllowed()) return;

  Sample sample{.clipboardId = clipboardId,
                .app = named ? *name : std::string(kUnnamedApp),
                .bundleId = bundleId,
                .window = *front,
                .policy = IndexPolicy::fromSettings(*services_.settings),
                .generation = scheduler_.currentGeneration(),
                .now = services_.clock->now(),
                .isBrowser = supportedBrowserWithId(bundleId) != nullptr};
  if (sample.isBrowser && services_.settings->browserTabsEnabled()) {
    const auto seen = lastTabSnapshot_.find(bundleId);
    if (seen == lastTabSnapshot_.end() || sample.now - seen->second >= kTabSnapshotInterval) {
      lastTabSnapshot_[bundleId] = sample.now;
      sample.takesTabSnapshot = true;
    }
  }

  inFlight_ = sample.generation;
  std::weak_ptr<int> life = life_;
  services_.runInBackground([this, life, loop = &mainLoop_, services = services_,
                             sample = std::move(sample)] {
    Reading reading;
    if (sample.isBrowser) {
      reading.tab = services.frontTab(sample.bundleId, sample.window.title);
      if (reading.tab && sample.takesTabSnapshot) {
        reading.tabs = services.tabSnapshot(sample.bundleId, sample.now);
      }
    } else {
      reading.window = services.readWindow(sample.window, sample.policy);
    }
    loop->post([this, life, sample, reading = std::move(reading)]() mutable {
      if (!life.expired()) finish(sample, std::move(reading));
    });
  });
}

void ActivityObserver::finish(const Sample& sample, Reading reading) {
  // A sample of an older configuration leaves the current one's state alone.
  if (!scheduler_.isCurrent(sample.generation)) return;
  inFlight_.reset();
  if (!recordingIsOn()) return;
  // The window came to the front too recently to be read: its sample is taken as soon as it may
  // be, not an interval later, when a short look at it is over.
  if (reading.window.readableIn) {
    sampleAfter(*reading.window.readableIn);
    return;
  }
  // A window whose title or document the policy withholds shows that document: nothing of it
  // is recorded, neither a frame nor a copy's activity.
  if (reading.window.withheld) return;
  if (sample.isBrowser) {
    if (!reading.tab) return;
    reading.window = {.title = nonEmpty(
                          text::graphemePrefix(reading.tab->title, FocusedWindow::kMaxTitleCharacters))};
  }
  if (reading.window.title &&
      !services_.gate().evaluateTitle(*reading.window.title).isAllowed()) {
    return;
  }
  store(sample, reading);
}

void ActivityObserver::sampleAfter(std::chrono::milliseconds delay) {
  const std::uint64_t request = ++extraSamples_;
  const CaptureScheduler::Generation generation = scheduler_.currentGeneration();
  std::weak_ptr<int> life = life_;
  mainLoop_.postAfter(delay, [this, life, request, generation] {
    if (life.expired() || request != extraSamples_ || !scheduler_.isCurrent(generation)) return;
    sample();
  });
}

void ActivityObserver::store(const Sample& sample, const Reading& reading) {
  const std::optional<std::string> url =
      reading.tab ? nonEmpty(reading.tab->url) : std::optional<std::string>();
  const LastActivity activity{.date = sample.now,
                              .app = sample.app,
                              .title = reading.window.title,
                              .documentPath = reading.window.documentPath,
                              .url = url};
  if (sample.clipboardId) {
    MivoraActivity copied;
    copied.date = sample.now;
    copied.app = sample.app;
    copied.title = activity.title;
    copied.documentPath = activity.documentPath;
    copied.clipboardID = sample.clipboardId;
    copied.resourceID = sample.clipboardId;
    copied.kind = MivoraActivity::Kind::copied;
    copied.resourceType = SearchCandidateType::clipboard;
    try {
      services_.history->append(std::move(copied), sample.now);
    } catch (...) {
      // The frame is still recorded.
      FailureReport::shared().note("activity observer",
                                   "recording a copy threw " + currentFailureCause());
    }
  } else if (repeatsLast(activity)) {
    return;
  }

  services_.history->timeline()->record({.time = sample.now,
                                         .app = sample.app,
                                         .bundleID = sample.bundleId,
                                         .title = activity.title,
                                         .url = url,
                                         .documentPath = activity.documentPath,
                                         .projectRoot = reading.window.projectRoot});
  {
    std::lock_guard lock(projectMutex_);
    lastProject_.reset();
    if (reading.window.projectRoot) {
      lastProject_ = LastProject{sample.app, *reading.window.projectRoot, sample.now};
    }
  }
  last_ = activity;
  if (sample.takesTabSnapshot) services_.history->timeline()->recordTabs(reading.tabs);
}

bool ActivityObserver::repeatsLast(const LastActivity& activity) const {
  return last_ && activity.date - last_->date < kRepeatWindow && last_->app == activity.app &&
         last_->title == activity.title && last_->documentPath == activity.documentPath &&
         last_->url == activity.url;
}

std::optional<std::string> ActivityObserver::workspace(const std::optional<std::string>& appName,
                                                       Date now, std::chrono::seconds maxAge) const {
  if (!appName || !recordingIsOn()) return std::nullopt;
  std::lock_guard lock(projectMutex_);
  if (!lastProject_ || lastProject_->app != *appName) return std::nullopt;
  if (now - lastProject_->date > maxAge) return std::nullopt;
  return lastProject_->root;
}

void ActivityObserver::clearRecorded() const {
  try {
    services_.history->clear();
  } catch (...) {
    // The timeline is emptied below all the same.
    FailureReport::shared().note("activity observer",
                                 "clearing the activity history threw " + currentFailureCause());
  }
  services_.history->timeline()->clear();
}

}  // namespace mivora
