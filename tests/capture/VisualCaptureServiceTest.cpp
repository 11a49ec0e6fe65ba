#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/capture/VisualCaptureService.h"
#include "core/model/UserSettings.h"
#include "core/runtime/ManualMainLoop.h"
#include "model/TestSettings.h"
#include "platform/fake/FakeFrontmostApp.h"
#include "platform/fake/FakeScreenCapture.h"
#include "platform/fake/FakeSessionState.h"
#include "platform/fake/FakeTextRecognition.h"

namespace mivora {
namespace {

using std::chrono::seconds;
using Lines = std::vector<std::string>;

const Date kStart = Date{} + std::chrono::hours(24 * 20000);

FrontmostApp::FrontWindow window(std::uint32_t id, std::string title,
                                 std::string bundleId = "org.gnome.TextEditor") {
  return {.application = {.appName = "Text Editor", .bundleId = std::move(bundleId)},
          .processId = 100,
          .windowId = id,
          .title = std::move(title)};
}

// A picture whose look depends on `shade`, so a new shade gives a new content hash.
RgbaImage picture(std::uint8_t shade) {
  RgbaImage image = RgbaImage::filled(64, 48);
  for (std::size_t index = 0; index < image.pixels.size(); index += 4)
    image.pixels[index] = image.pixels[index + 1] = image.pixels[index + 2] = shade;
  return image;
}

// The service over a manual loop, fake window, screen and recognition, a gate over a fake
// session, and background work run at once or, when held, when the test says.
class VisualCaptureServiceTest : public ::testing::Test {
 protected:
  VisualCaptureServiceTest()
      : gate_({.session = session_,
               .settings = settings_,
               .screenWindows = [] { return std::vector<CapturePrivacyGate::ScreenWindow>{}; },
               .lexicon = &lexicon_}),
        service_(loop_, services()) {
    settings_->setActivityContextEnabled(true);
    settings_->setVisualMivoraEnabled(true);
    show(window(7, "Report — Text Editor"), Lines{"alpha", "beta"});
  }

  VisualCaptureService::Services services() {
    return {.settings = settings_,
            .frontmost = frontmost_,
            .gate = [this]() -> const CapturePrivacyGate& { return gate_; },
            .screen = screen_,
            .recognition = recognition_,
            .isBrowser = [](const std::string& bundleId) { return bundleId == "firefox"; },
            .frontTabURL = [this](const std::string&, const std::string&) { return tabURL_; },
            .readWindow =
                [this](const FrontmostApp::FrontWindow& front, const IndexPolicy&) {
                  FocusedWindow::Info info{.title = front.title, .documentPath = "/home/u/p/notes.md"};
                  info.withheld = withheld_;
                  return info;
                },
            .record = [this](const ActivityFrame& frame) { frames_.push_back(frame); },
            .runInBackground =
                [this](std::function<void()> work) {
                  if (holdBackground_) {
                    background_.push_back(std::move(work));
                  } else {
                    work();
                  }
                }};
  }

  // Puts the window in front with a picture of its own and the lines it shows.
  void show(FrontmostApp::FrontWindow front, Lines lines, std::uint8_t shade = 200) {
    screen_->setWindows({{.number = front.windowId, .processId = front.processId,
                          .owner = "Text Editor", .title = front.title, .width = 64, .height = 48}});
    screen_->setImage(front.windowId, picture(shade));
    recognition_->setImageLines(std::move(lines));
    frontmost_->setFrontWindow(std::move(front));
  }
  void passAt(seconds after) {
    service_.sampleIfNeeded(kStart + after);
    loop_.runPending();
  }
  // Runs the oldest background work and what it posted.
  void settleOne() {
    auto work = std::move(background_.front());
    background_.pop_front();
    work();
    loop_.runPending();
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> found;
    for (const ActivityFrame& frame : frames_) found.push_back(frame.text);
    return found;
  }

  ManualMainLoop loop_;
  std::shared_ptr<UserSettings> settings_ = settingsWith();
  std::shared_ptr<FakeSessionState> session_ = std::make_shared<FakeSessionState>();
  std::shared_ptr<FakeFrontmostApp> frontmost_ = std::make_shared<FakeFrontmostApp>();
  std::shared_ptr<FakeScreenCapture> screen_ = std::make_shared<FakeScreenCapture>();
  std::shared_ptr<FakeTextRecognition> recognition_ = std::make_shared<FakeTextRecognition>();
  CapturePrivacyLexicon lexicon_ = CapturePrivacyLexicon::builtIn();
  CapturePrivacyGate gate_;
  std::optional<std::string> tabURL_;
  bool withheld_ = false;
  bool holdBackground_ = false;
  std::deque<std::function<void()>> background_;
  std::vector<ActivityFrame> frames_;
  VisualCaptureService service_;
};

TEST_F(VisualCaptureServiceTest, eachSwitchRecordsAFrameWithTheLinesNotSeenInThatWindow) {
  passAt(seconds(0));
  show(window(8, "Other — Text Editor"), Lines{"gamma", "gamma", "delta"}, 90);
  passAt(seconds(1));
  show(window(7, "Report — Text Editor"), Lines{"alpha", "epsilon"});
  passAt(seconds(2));

  EXPECT_EQ(texts(), (Lines{"alpha\nbeta", "gamma\ndelta", "epsilon"}));
  EXPECT_EQ(frames_.front().app, "Text Editor");
  EXPECT_EQ(frames_.front().bundleID, "org.gnome.TextEditor");
  EXPECT_EQ(frames_.front().title, "Report — Text Editor");
  EXPECT_EQ(frames_.front().documentPath, "/home/u/p/notes.md");
  EXPECT_EQ(frames_.front().time, kStart);
  EXPECT_EQ(service_.health(), VisualCaptureHealth::captured(kStart + seconds(2)));
  EXPECT_EQ(recognition_->enginesStarted(), 1);
}

TEST_F(VisualCaptureServiceTest, anUnchangedWindowIsHashedEvery3sAndRecognisedAtMostEvery15s) {
  for (int second = 0; second <= 60; ++second) passAt(seconds(second));
  EXPECT_EQ(frames_.size(), 1U);
  EXPECT_EQ(screen_->screenshots(), 21);  // at 0, then every 3 s
  EXPECT_EQ(recognition_->imagesRecognized(), 5);  // at 0, 15, 30, 45 and 60 s

  // A new picture is recognised at the next hash check; its new line makes a frame.
  show(window(7, "Report — Text Editor"), Lines{"alpha", "beta", "zeta"}, 30);
  passAt(seconds(61));
  passAt(seconds(63));
  EXPECT_EQ(texts(), (Lines{"alpha\nbeta", "zeta"}));
}

TEST_F(VisualCaptureServiceTest, moreThan64WindowsEmptyTheMemoryOfSeenLines) {
  passAt(seconds(0));
  for (std::uint32_t id = 100; id < 165; ++id) {
    show(window(id, "Window " + std::to_string(id)), Lines{"other"});
    passAt(seconds(id));
  }
  show(window(7, "Report — Text Editor"), Lines{"alpha", "beta"});
  passAt(seconds(200));
  EXPECT_EQ(texts().back(), "alpha\nbeta");
}

TEST_F(VisualCaptureServiceTest, nothingIsTakenOfWindowsThePolicyOrTheBrowserWithhold) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"title or document withheld", [&] { withheld_ = true; }},
      {"browser without a readable front tab",
       [&] { show(window(9, "Bank — Firefox", "firefox"), Lines{"balance"}); }},
  };
  for (const Case& c : cases) {
    withheld_ = false;
    show(window(7, "Report — Text Editor"), Lines{"alpha"});
    c.arrange();
    const int screenshots = screen_->screenshots();
    passAt(seconds(0));
    EXPECT_EQ(screen_->screenshots(), screenshots) << c.name;
    EXPECT_TRUE(frames_.empty()) << c.name;
  }
  tabURL_ = "https://bank.example/";
  passAt(seconds(0));
  ASSERT_EQ(frames_.size(), 1U);
  EXPECT_EQ(frames_.front().url, "https://bank.example/");
  EXPECT_EQ(frames_.front().documentPath, std::nullopt);
}

// The window is read before the picture and again before anything is recorded; a picture taken
// while another window came to the front (and may cover this one's place) is dropped.
TEST_F(VisualCaptureServiceTest, whatChangesDuringAPassDropsItsPicture) {
  holdBackground_ = true;
  struct Case {
    const char* name;
    std::function<void()> duringPicture;
    std::function<void()> duringRecognition;
  };
  const Case cases[] = {
      {"the document became known as withheld while the text was recognised", [] {},
       [&] { withheld_ = true; }},
      {"another window came to the front",
       [&] { frontmost_->setFrontWindow(window(9, "ledger.ods — Spreadsheet")); }, [] {}},
  };
  for (const Case& c : cases) {
    withheld_ = false;
    show(window(7, "Report — Text Editor"), Lines{"alpha"});
    passAt(seconds(0));
    ASSERT_EQ(background_.size(), 1U) << c.name;
    c.duringPicture();
    settleOne();
    c.duringRecognition();
    while (!background_.empty()) settleOne();
    EXPECT_TRUE(frames_.empty()) << c.name;
    EXPECT_FALSE(service_.health().state == VisualCaptureHealth::State::captured) << c.name;
  }
}

TEST_F(VisualCaptureServiceTest, theGateAndAFailingScreenshotShowInTheHealth) {
  session_->setLocked(true);
  passAt(seconds(0));
  EXPECT_EQ(service_.health().displayName(), "Paused · screen locked");
  EXPECT_EQ(screen_->screenshots(), 0);

  session_->setLocked(false);
  screen_->setError(std::string(300, 'e'));
  frontmost_->setFrontWindow(window(70, "No picture — Text Editor"));
  screen_->setWindows({{.number = 70, .width = 64, .height = 48}});
  passAt(seconds(1));
  EXPECT_EQ(service_.health().displayName(), "Unavailable · " + std::string(120, 'e'));
  EXPECT_TRUE(frames_.empty());
}

TEST_F(VisualCaptureServiceTest, aGoneWindowIsReportedAndTriedAgain) {
  screen_->setWindows({});
  passAt(seconds(0));
  EXPECT_EQ(service_.health().displayName(), "Unavailable · the window is no longer on the screen");
  show(window(7, "Report — Text Editor"), Lines{"alpha"});
  passAt(seconds(1));
  EXPECT_EQ(texts(), Lines{"alpha"});
}

TEST_F(VisualCaptureServiceTest, aPassOvertakenByConfigureRecordsNothingAndLeavesTheNewerPassAlone) {
  holdBackground_ = true;
  passAt(seconds(0));
  ASSERT_EQ(background_.size(), 1U);
  service_.configure();  // starts a newer pass at once
  ASSERT_EQ(background_.size(), 2U);

  auto first = std::move(background_.front());
  background_.pop_front();
  first();
  loop_.runPending();
  passAt(seconds(1));
  EXPECT_EQ(background_.size(), 1U) << "the newer pass is still the one in flight";

  holdBackground_ = false;
  while (!background_.empty()) {
    auto work = std::move(background_.front());
    background_.pop_front();
    work();
    loop_.runPending();
  }
  EXPECT_EQ(frames_.size(), 1U);
}

TEST(VisualCaptureHealth, displayNames) {
  struct Case {
    VisualCaptureHealth health;
    std::string expected;
  };
  const Case cases[] = {
      {VisualCaptureHealth::paused("power saver on"), "Paused · power saver on"},
      {VisualCaptureHealth::failed(std::string(130, 'x')), "Unavailable · " + std::string(120, 'x')},
      {VisualCaptureHealth::of(VisualCaptureHealth::State::disabled), "Off"},
      {VisualCaptureHealth::of(VisualCaptureHealth::State::permissionRequired),
       "Unavailable · no X display"},
      {VisualCaptureHealth::of(VisualCaptureHealth::State::ready), "Ready"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.health.displayName(), c.expected);
  EXPECT_TRUE(VisualCaptureHealth::captured(Date{}).displayName().starts_with("Last capture "));
  EXPECT_GT(VisualCaptureHealth::captured(Date{}).displayName().size(), 14U);
}

TEST_F(VisualCaptureServiceTest, configureFollowsTheSwitchesAndAccess) {
  settings_->setVisualMivoraEnabled(false);
  service_.configure();
  EXPECT_EQ(service_.health().displayName(), "Off");
  settings_->setVisualMivoraEnabled(true);
  settings_->setActivityContextEnabled(false);
  service_.configure();
  EXPECT_EQ(service_.health().displayName(), "Paused · activity context is off");
  settings_->setActivityContextEnabled(true);
  screen_->setAccess(false);
  service_.configure();
  service_.configure();
  EXPECT_EQ(service_.health().displayName(), "Unavailable · no X display");
  EXPECT_EQ(screen_->accessRequests(), 1);
}

TEST_F(VisualCaptureServiceTest, aShorterIntervalLooksThatOften) {
  auto quick = services();
  quick.interval = std::chrono::milliseconds(500);
  VisualCaptureService service(loop_, quick);
  service.configure();
  loop_.runPending();
  EXPECT_EQ(frames_.size(), 1U);
  show(window(8, "Other — Text Editor"), Lines{"gamma"}, 90);
  loop_.advance(std::chrono::milliseconds(499));
  EXPECT_EQ(frames_.size(), 1U);
  loop_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(texts(), (Lines{"alpha\nbeta", "gamma"}));
}

TEST(VisualCaptureInterval, theVariableOnlyShortensItToWholeMilliseconds) {
  using std::chrono::milliseconds;
  struct Row {
    const char* value;
    milliseconds interval;
  };
  const milliseconds standard = VisualCaptureService::kInterval;
  for (const Row& row : {Row{nullptr, standard}, Row{"500", milliseconds(500)},
                         Row{"1", milliseconds(1)}, Row{"1000", standard}, Row{"1001", standard},
                         Row{"0", standard}, Row{"-5", standard}, Row{"", standard},
                         Row{"5s", standard}}) {
    EXPECT_EQ(VisualCaptureService::intervalFrom(row.value), row.interval)
        << (row.value != nullptr ? row.value : "not set");
  }
}

}  // namespace
}  // namespace mivora
