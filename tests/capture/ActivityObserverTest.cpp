#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>

#include "HistoryTestSupport.h"
#include "core/capture/ActivityObserver.h"
#include "core/capture/CaptureWindowReader.h"
#include "core/model/UserSettings.h"
#include "core/runtime/ManualMainLoop.h"
#include "model/TestSettings.h"
#include "platform/fake/FakeFrontmostApp.h"
#include "platform/fake/FakeSessionState.h"
#include "platform/fake/FakeWindowDocuments.h"

namespace mivora {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::int64_t kEditorPid = 100;

FrontmostApp::FrontWindow editorWindow(std::string title) {
  return {.application = {.appName = "Text Editor", .bundleId = "org.gnome.TextEditor"},
          .processId = kEditorPid,
          .windowId = 7,
          .title = std::move(title)};
}

FrontmostApp::FrontWindow viewerWindow(std::uint32_t id, std::string title) {
  return {.application = {.appName = "Viewer", .bundleId = "org.example.Viewer"},
          .processId = 300,
          .windowId = id,
          .title = std::move(title)};
}

FrontmostApp::FrontWindow browserWindow(std::string title) {
  return {.application = {.appName = "Firefox", .bundleId = "firefox"},
          .processId = 200,
          .windowId = 8,
          .title = std::move(title)};
}

// The recorder over a manual loop and clock, a fake front window and session, an in-memory
// history, and background work run at once or, when held, when the test says.
class ActivityObserverTest : public ::testing::Test {
 protected:
  ActivityObserverTest()
      : clock_(std::make_shared<ManualClock>(history_.now)),
        loop_(clock_.get()),
        gate_({.session = session_,
               .settings = settings_,
               .screenWindows = [] { return std::vector<CapturePrivacyGate::ScreenWindow>{}; },
               .lexicon = &lexicon_}),
        observer_(loop_, services()) {
    frontmost_->setFrontWindow(editorWindow("notes.md — Text Editor"));
  }

  ActivityObserver::Services services() {
    return {.settings = settings_,
            .clock = clock_,
            .frontmost = frontmost_,
            .gate = [this]() -> const CapturePrivacyGate& { return gate_; },
            .history = history_.history,
            .frontTab =
                [this](const std::string&, const std::string& windowTitle)
                -> std::optional<ActivityObserver::FrontTab> {
              if (!tabReadable_) return std::nullopt;
              return ActivityObserver::FrontTab{windowTitle, "https://example.org/" + windowTitle};
            },
            .tabSnapshot =
                [this](const std::string& browser, Date at) {
                  ++snapshots_;
                  return std::vector<TabRecord>{{.time = at, .browser = browser, .title = "t",
                                                 .url = "https://example.org/t"}};
                },
            .readWindow =
                [this](const FrontmostApp::FrontWindow& window, const IndexPolicy& policy) {
                  if (waitsForWindows_) return reader_.read(window, policy, documents_, clock_->now());
                  if (readsDocuments_) return FocusedWindow::read(window, policy, documents_);
                  FocusedWindow::Info info{.title = window.title};
                  if (window.processId == kEditorPid) {
                    info.documentPath = "/home/u/p/notes.md";
                    info.projectRoot = projectRoot_;
                  }
                  return info;
                },
            .runInBackground =
                [this](std::function<void()> work) {
                  if (holdBackground_) {
                    background_.push_back(std::move(work));
                  } else {
                    work();
                  }
                }};
  }

  // Runs the background work queued so far and what it posts to the main loop.
  void settle() {
    while (!background_.empty()) {
      auto work = std::move(background_.front());
      background_.pop_front();
      work();
      loop_.runPending();
    }
    loop_.runPending();
  }
  void advance(milliseconds by) {
    loop_.advance(by);
    settle();
  }
  std::int64_t frames() { return history_.timeline->frameCount(); }
  // Oldest first.
  std::vector<std::optional<std::string>> frameTitles() {
    auto stored = history_.timeline->frames(std::nullopt, {}, false, {}, 1000);
    std::ranges::sort(stored, {}, &ActivityFrame::time);
    std::vector<std::optional<std::string>> titles;
    for (const ActivityFrame& frame : stored) titles.push_back(frame.title);
    return titles;
  }
  bool hasFrameTitled(const std::string& title) {
    return std::ranges::count(frameTitles(), std::optional<std::string>(title)) > 0;
  }

  historytest::HistoryFixture history_;
  std::shared_ptr<ManualClock> clock_;
  ManualMainLoop loop_;
  std::shared_ptr<UserSettings> settings_ = settingsWith();
  std::shared_ptr<FakeSessionState> session_ = std::make_shared<FakeSessionState>();
  std::shared_ptr<FakeFrontmostApp> frontmost_ = std::make_shared<FakeFrontmostApp>();
  CapturePrivacyLexicon lexicon_ = CapturePrivacyLexicon::builtIn();
  CapturePrivacyGate gate_;
  bool holdBackground_ = false;  // background work waits for `settle`
  std::deque<std::function<void()>> background_;
  bool tabReadable_ = true;
  int snapshots_ = 0;
  std::optional<std::string> projectRoot_ = "/home/u/p";
  bool readsDocuments_ = false;  // the real window reader over `documents_`
  FakeWindowDocuments documents_;
  bool waitsForWindows_ = false;  // the program's reader: a window is read once it stayed in front
  CaptureWindowReader reader_;
  ActivityObserver observer_;
};

TEST_F(ActivityObserverTest, theSameWindowIsStoredAgainOnlyAfterAMinute) {
  observer_.configure();
  settle();
  EXPECT_EQ(frames(), 1);
  advance(seconds(10));
  EXPECT_EQ(frames(), 1);
  advance(seconds(50));
  EXPECT_EQ(frames(), 2);
  frontmost_->setFrontWindow(editorWindow("other.md — Text Editor"));
  advance(seconds(10));
  EXPECT_EQ(frames(), 3);
}

TEST_F(ActivityObserverTest, aShorterIntervalSamplesThatOften) {
  auto quick = services();
  quick.interval = std::chrono::milliseconds(500);
  ActivityObserver observer(loop_, quick);
  observer.configure();
  settle();
  EXPECT_EQ(frames(), 1);
  frontmost_->setFrontWindow(editorWindow("other.md — Text Editor"));
  loop_.advance(std::chrono::milliseconds(499));
  settle();
  EXPECT_EQ(frames(), 1);
  loop_.advance(std::chrono::milliseconds(1));
  settle();
  EXPECT_EQ(frames(), 2);
}

TEST(ActivityObserverInterval, theVariableOnlyShortensItToWholeMilliseconds) {
  using std::chrono::milliseconds;
  struct Row {
    const char* value;
    milliseconds interval;
  };
  const milliseconds standard = ActivityObserver::kInterval;
  for (const Row& row : {Row{nullptr, standard}, Row{"500", milliseconds(500)},
                         Row{"1", milliseconds(1)}, Row{"10000", standard},
                         Row{"10001", standard}, Row{"0", standard}, Row{"-5", standard},
                         Row{"", standard}, Row{"5s", standard}, Row{" 500", standard},
                         Row{"99999999999999999999", standard}}) {
    EXPECT_EQ(ActivityObserver::intervalFrom(row.value), row.interval)
        << (row.value != nullptr ? row.value : "not set");
  }
}

TEST_F(ActivityObserverTest, nothingIsSampledWhenTheGateOrTheFrontWindowSaysNo) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"recording off", [&] { settings_->setActivityContextEnabled(false); }},
      {"screen locked", [&] { session_->setLocked(true); }},
      {"launcher in front",
       [&] {
         auto ours = editorWindow("Orvanta");
         ours.isLauncher = true;
         frontmost_->setFrontWindow(ours);
       }},
      {"no front window", [&] { frontmost_->setFrontWindow(std::nullopt); }},
      {"excluded application",
       [&] { settings_->setVisualMivoraExcludedBundleIDs({"org.gnome.TextEditor"}); }},
      {"sensitive title", [&] { frontmost_->setFrontWindow(editorWindow("Change password")); }},
  };
  for (const Case& c : cases) {
    c.arrange();
    observer_.sample();
    observer_.sample("clip::1", "Text Editor");
    settle();
    EXPECT_EQ(frames(), 0) << c.name;
    settings_->setActivityContextEnabled(true);
    session_->setLocked(false);
    settings_->setVisualMivoraExcludedBundleIDs({});
    frontmost_->setFrontWindow(editorWindow("notes.md — Text Editor"));
  }
}

TEST_F(ActivityObserverTest, aWindowShowingAWithheldDocumentLeavesNothing) {
  readsDocuments_ = true;
  settings_->setIndexExcludedFolders({"/home/u/Private"});
  const Date now = clock_->now();
  documents_.set(kEditorPid, {{"/home/u/Private/ledger.ods", now},
                              {"/home/u/p/server.pem", now},
                              {"/home/u/p/prod-credentials.json", now},
                              {"/home/u/p/notes.md", now}});
  struct Case {
    const char* title;
    std::int64_t frames;  // the timer's and the copy's
    std::size_t copies;
  };
  const Case cases[] = {
      {"ledger.ods — Spreadsheet", 0, 0},  // a document of the excluded folder
      {"server.pem — Text Editor", 0, 0},  // named like a key
      {"prod-credentials.json — Text Editor", 0, 0},
      {"notes.md — Text Editor", 2, 1},
  };
  for (const Case& c : cases) {
    frontmost_->setFrontWindow(editorWindow(c.title));
    observer_.sample();
    settle();
    observer_.sample("clip::7", "Text Editor");
    settle();
    EXPECT_EQ(frames(), c.frames) << c.title;
    EXPECT_EQ(history_.stored().size(), c.copies) << c.title;
  }
  for (const ActivityFrame& frame : history_.timeline->frames(std::nullopt, {}, false, {}, 10)) {
    EXPECT_EQ(frame.title, "notes.md — Text Editor");
  }
}

TEST_F(ActivityObserverTest, aClipboardSampleStoresACopiedActivityAndAFrameEvenAsARepeat) {
  observer_.sample();
  settle();
  observer_.sample("clip::42", "Another App");
  settle();
  EXPECT_EQ(frames(), 1);
  EXPECT_TRUE(history_.stored().empty());

  observer_.sample("clip::42", "Text Editor");
  settle();
  EXPECT_EQ(frames(), 2);
  const auto stored = history_.stored();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].source, EvidenceSource::clipboard);
  EXPECT_EQ(stored[0].strength, EvidenceStrength::clipboardCapture);
  EXPECT_EQ(static_cast<int>(stored[0].strength), 60);
  EXPECT_EQ(stored[0].resourceID, "clip::42");
  EXPECT_EQ(stored[0].resourceType, SearchCandidateType::clipboard);
}

TEST_F(ActivityObserverTest, browserTabsAreSnapshotAtMostOnceAMinuteAndAStaleTabIsNothing) {
  frontmost_->setFrontWindow(browserWindow("Page 0 — Firefox"));
  observer_.configure();
  settle();
  for (int i = 1; i <= 7; ++i) {
    frontmost_->setFrontWindow(browserWindow("Page " + std::to_string(i) + " — Firefox"));
    advance(seconds(10));
  }
  EXPECT_EQ(frames(), 8);
  EXPECT_EQ(snapshots_, 2);  // at 0 s and 60 s

  tabReadable_ = false;
  frontmost_->setFrontWindow(browserWindow("Page 8 — Firefox"));
  advance(seconds(10));
  EXPECT_EQ(frames(), 8);
}

// The tabs switch governs snapshots of all tabs; the page in front is recorded either way.
TEST_F(ActivityObserverTest, withTheTabsSwitchOffABrowserInFrontIsRecordedWithoutSnapshots) {
  settings_->setBrowserTabsEnabled(false);
  frontmost_->setFrontWindow(browserWindow("Budget — Firefox"));
  observer_.configure();
  settle();
  advance(seconds(10));
  const auto recorded = history_.timeline->frames(std::nullopt, {}, false, {}, 10);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].app, "Firefox");
  EXPECT_EQ(recorded[0].title, "Budget — Firefox");
  EXPECT_EQ(recorded[0].url, "https://example.org/Budget — Firefox");
  EXPECT_EQ(snapshots_, 0);
}

TEST_F(ActivityObserverTest, theWorkspaceIsTheLastProjectOfThatAppFor900Seconds) {
  observer_.sample();
  settle();
  const Date seen = clock_->now();
  const auto max = ActivityObserver::kWorkspaceAge;
  EXPECT_EQ(observer_.workspace("Text Editor", seen + max, max), "/home/u/p");
  EXPECT_EQ(observer_.workspace("Text Editor", seen + max + seconds(1), max), std::nullopt);
  EXPECT_EQ(observer_.workspace("Files", seen, max), std::nullopt);
  EXPECT_EQ(observer_.workspace(std::nullopt, seen, max), std::nullopt);

  projectRoot_.reset();
  frontmost_->setFrontWindow(editorWindow("plain.txt — Text Editor"));
  clock_->advance(seconds(10));
  observer_.sample();
  settle();
  EXPECT_EQ(observer_.workspace("Text Editor", clock_->now(), max), std::nullopt);
}

TEST_F(ActivityObserverTest, switchingRecordingOffEmptiesWhatWasRecorded) {
  observer_.configure();
  settle();
  observer_.sample("clip::1", "Text Editor");
  settle();
  ASSERT_GT(frames(), 0);
  ASSERT_FALSE(history_.stored().empty());

  settings_->setActivityContextEnabled(false);
  observer_.configure();
  settle();
  EXPECT_EQ(frames(), 0);
  EXPECT_TRUE(history_.stored().empty());
  advance(seconds(30));
  EXPECT_EQ(frames(), 0);
}

TEST_F(ActivityObserverTest, aSampleBegunBeforeOffAndOnWritesNothingAndLeavesTheNewOneAlone) {
  holdBackground_ = true;
  observer_.sample();  // its read waits in the background queue
  settings_->setActivityContextEnabled(false);
  observer_.configure();
  settings_->setActivityContextEnabled(true);
  observer_.configure();  // samples at once: a second read waits behind the first
  loop_.runPending();

  ASSERT_EQ(background_.size(), 3u);  // the old read, the legacy import, the new read
  auto oldRead = std::move(background_.front());
  background_.pop_front();
  oldRead();
  loop_.runPending();
  EXPECT_EQ(frames(), 0);
  observer_.sample();  // the new sample is still in flight
  EXPECT_EQ(background_.size(), 2u);

  settle();
  EXPECT_EQ(frames(), 1);
}

// A window is read only once it has stayed in front for the wait, and the sample that found it
// too new is taken again as soon as the wait is over: every window in front for an interval and
// the wait leaves a frame, wherever the schedule's samples fall; a shorter look at one, over a
// sample, leaves none.
TEST_F(ActivityObserverTest, everyWindowInFrontForAnIntervalAndTheWaitLeavesAFrame) {
  waitsForWindows_ = true;
  const milliseconds interval = ActivityObserver::kInterval;
  const milliseconds wait = CaptureWindowReader::kSettleTime;
  struct Row {
    milliseconds afterSample;  // when the window comes to the front
    milliseconds inFront;
    bool recorded;
  };
  const Row rows[] = {
      {milliseconds(1), seconds(14), true},
      {seconds(3), seconds(14), true},
      {seconds(4), seconds(14), true},
      {milliseconds(7500), seconds(14), true},
      {interval - milliseconds(1), seconds(14), true},
      {milliseconds(1), interval + wait, true},
      {milliseconds(500), interval + wait, true},
      {interval - milliseconds(100), wait - milliseconds(100), false},
  };
  const auto elsewhere = editorWindow("notes.md — Text Editor");
  observer_.configure();
  settle();
  std::uint32_t id = 10;
  for (const Row& row : rows) {
    const milliseconds sinceSample = loop_.elapsed() % interval;
    advance(interval - sinceSample + row.afterSample);
    const std::string title = "look " + std::to_string(id) + " — Viewer";
    frontmost_->setFrontWindow(viewerWindow(id++, title));
    advance(row.inFront);
    frontmost_->setFrontWindow(elsewhere);
    EXPECT_EQ(hasFrameTitled(title), row.recorded)
        << row.afterSample.count() << " ms after a sample, " << row.inFront.count() << " ms in front";
  }
}

// A page that is loading keeps renaming its window: the window is recorded by the title it settles
// on, as soon as that has stayed for the wait, and by none it showed for less.
TEST_F(ActivityObserverTest, aWindowWhoseTitleKeepsChangingIsRecordedOnceItSettles) {
  waitsForWindows_ = true;
  observer_.configure();
  settle();
  advance(seconds(3));
  for (int step = 1; step <= 20; ++step) {  // through two samples of the schedule
    frontmost_->setFrontWindow(viewerWindow(20, "Loading " + std::to_string(step) + "% — Viewer"));
    advance(seconds(1));
  }
  frontmost_->setFrontWindow(viewerWindow(20, "Invoice 2291 — Viewer"));
  // Not even a sample of the schedule since it settled.
  advance(CaptureWindowReader::kSettleTime * 2 + milliseconds(500));
  frontmost_->setFrontWindow(editorWindow("notes.md — Text Editor"));
  advance(seconds(20));
  EXPECT_EQ(frameTitles(), (std::vector<std::optional<std::string>>{
                               "notes.md — Text Editor", "Invoice 2291 — Viewer",
                               "notes.md — Text Editor"}));
}

}  // namespace
}  // namespace mivora
