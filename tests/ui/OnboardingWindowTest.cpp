#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <QMouseEvent>

#include <cstdlib>

#include "core/shell/settings/LocalModelInstallSectionModel.h"
#include "model/TestSettings.h"
#include "platform/FileRevealer.h"
#include "platform/fake/FakeFileRevealer.h"
#include "shell/FakeLocalAIHealth.h"
#include "shell/settings/FakeInstallFlow.h"
#include "ui/DarkPalette.h"
#include "ui/components/PrimaryPill.h"
#include "ui/onboarding/ClickableText.h"
#include "ui/onboarding/OnboardingWindow.h"
#include "ui/settings/LocalModelInstallSection.h"
#include "ui/settings/PermissionRow.h"
#include "ui/settings/SearchPage.h"

// The first-run window clicked through its four pages, and the Search page's install view in
// each phase; the pictures go to the artifacts folder (and $MIVORA_SHOTS_DIR) to be looked at.
namespace mivora {
namespace {

using Phase = LocalModelInstallFlow::Phase;
using Kind = Phase::Kind;
using Step = OnboardingStep;

// A click's action runs queued, and a drawing's new widgets are shown queued.
void settle() {
  for (int round = 0; round < 3; ++round) QApplication::processEvents();
}

void saveShot(QWidget& widget, const QString& name) {
  settle();
  const QImage picture = widget.grab().toImage();
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(MIVORA_ARTIFACTS_DIR)));
  EXPECT_TRUE(picture.save(QStringLiteral(MIVORA_ARTIFACTS_DIR "/") + name));
  if (const char* shots = std::getenv("MIVORA_SHOTS_DIR")) {
    QDir().mkpath(shots);
    EXPECT_TRUE(picture.save(QString::fromUtf8(shots) + "/" + name));
  }
}

PrimaryPill* pill(QWidget& window) {
  for (auto* widget : window.findChildren<QWidget*>(QStringLiteral("primary"))) {
    if (widget->isVisible()) return dynamic_cast<PrimaryPill*>(widget);
  }
  return nullptr;
}

ClickableText* footerText(QWidget& window, const QString& name) {
  for (auto* label : window.findChildren<QLabel*>(name)) {
    if (label->isVisible()) return dynamic_cast<ClickableText*>(label);
  }
  return nullptr;
}

bool showsText(QWidget& window, const QString& text) {
  for (const auto* label : window.findChildren<QLabel*>()) {
    if (label->isVisible() && label->text() == text) return true;
  }
  return false;
}

void clickPill(QWidget& window) {
  PrimaryPill* primary = pill(window);
  ASSERT_NE(primary, nullptr);
  ASSERT_TRUE(primary->isPillEnabled()) << primary->title().toStdString();
  const QPoint centre = primary->rect().center();
  QMouseEvent press(QEvent::MouseButtonRelease, centre, primary->mapToGlobal(centre),
                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(primary, &press);
  settle();
}

QString visiblePage(QWidget& window) {
  for (const char* name : {"welcomePage", "modelPage", "permissionsPage", "readyPage"}) {
    for (auto* page : window.findChildren<QWidget*>(QString::fromLatin1(name))) {
      if (page->isVisible()) return QString::fromLatin1(name);
    }
  }
  return {};
}

class OnboardingWindowTest : public ::testing::Test {
 protected:
  OnboardingModel::Services services() {
    return {.settings = settings,
            .install = flow,
            .permissions = [this] { return permissions; },
            .raiseWindow = {},
            .onFinish = [this] { ++finished; }};
  }

  std::shared_ptr<UserSettings> settings = settingsWith();
  std::shared_ptr<FakeInstallFlow> flow = std::make_shared<FakeInstallFlow>();
  PrivacyPageModel::PermissionStates permissions = {{SystemPermission::fullDiskAccess, true},
                                                    {SystemPermission::accessibility, false}};
  int finished = 0;
};

TEST_F(OnboardingWindowTest, thePrimaryPillLeadsThroughTheFourPagesAndFinishesOnce) {
    OnboardingWindow window(Step::welcome, services());
  window.show();
  settle();
  EXPECT_EQ(window.windowTitle(), "Set Up Orvanta");
  EXPECT_EQ(window.size(), QSize(600, 520));
  EXPECT_EQ(visiblePage(window), "welcomePage");
  EXPECT_EQ(window.findChildren<QWidget*>("feature").size(), 2);
  EXPECT_EQ(footerText(window, "back"), nullptr);
  EXPECT_EQ(pill(window)->title(), "Get Started");
  EXPECT_EQ(flow->runs.size(), 0u);
  saveShot(window, "onboarding-1-welcome.png");

  clickPill(window);
  EXPECT_EQ(visiblePage(window), "modelPage");
  EXPECT_EQ(flow->runs.size(), 1u);  // started by itself
  flow->report(Phase::installing(ModelDownloadProgress::downloading("model.safetensors", 2, 4,
                                                                     40 << 20, 160 << 20)));
  settle();
  EXPECT_EQ(pill(window)->title(), "Setting up\u2026");
  EXPECT_FALSE(pill(window)->isPillEnabled());
  EXPECT_TRUE(showsText(window, "Downloading model files (2 of 4)\u2026"));
  EXPECT_NE(footerText(window, "back"), nullptr);
  saveShot(window, "onboarding-2-model-downloading.png");
  flow->report(Phase::working("88 MB"));
  settle();
  EXPECT_EQ(pill(window)->title(), "Continue");
  EXPECT_TRUE(showsText(window, "Local AI is working (88 MB)"));
  saveShot(window, "onboarding-2-model-working.png");

  clickPill(window);
  EXPECT_EQ(visiblePage(window), "permissionsPage");
  EXPECT_NE(footerText(window, "skip"), nullptr);  // Open windows is not held
  saveShot(window, "onboarding-3-permissions.png");

  clickPill(window);
  EXPECT_EQ(visiblePage(window), "readyPage");
  EXPECT_EQ(pill(window)->title(), "Start Searching");
  EXPECT_TRUE(showsText(window, "Alt+Space"));
  saveShot(window, "onboarding-4-ready.png");
  EXPECT_FALSE(settings->permissionSetupCompleted());
  clickPill(window);
  EXPECT_TRUE(settings->permissionSetupCompleted());
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(flow->runs.size(), 1u);
}

TEST_F(OnboardingWindowTest, aFailedDownloadOffersTryAgainAndContinuingWithoutLocalAI) {
    OnboardingWindow window(Step::model, services());
  window.show();
  settle();
  EXPECT_EQ(flow->runs.size(), 1u);  // the window opened at the model page
  flow->report(Phase::failed("Couldn't read the model manifest bundled with the app."));
  settle();
  EXPECT_TRUE(showsText(window, "Couldn't read the model manifest bundled with the app."));
  EXPECT_NE(window.findChild<QWidget*>("Try Again"), nullptr);
  saveShot(window, "onboarding-2-model-failed.png");
  ClickableText* without = footerText(window, "continueWithoutLocalAI");
  ASSERT_NE(without, nullptr);
  without->click();
  settle();
  EXPECT_FALSE(settings->vizaAssistanceEnabled());
  EXPECT_EQ(visiblePage(window), "permissionsPage");
}

TEST_F(OnboardingWindowTest, thePermissionsPageFollowsThePollAndOpensTheOptionalOnes) {
  flow->settled = Phase::of(Kind::unsupported);
  OnboardingWindow window(Step::permissions, services());
  window.show();
  settle();
  EXPECT_NE(footerText(window, "skip"), nullptr);
  // PermissionRow has no meta-object of its own: found among the widgets by its type.
  const auto rows = [&] {
    int count = 0;
    for (auto* widget : window.findChildren<QWidget*>()) {
      if (widget->isVisible() && dynamic_cast<PermissionRow*>(widget)) ++count;
    }
    return count;
  };
  EXPECT_EQ(rows(), 2);
  ClickableText* more = footerText(window, "moreOptional");
  ASSERT_NE(more, nullptr);
  more->click();
  settle();
  EXPECT_EQ(rows(), 5);
  saveShot(window, "onboarding-3-permissions-optional.png");
  permissions[SystemPermission::accessibility] = true;
  window.model().pollPermissions();
  settle();
  EXPECT_EQ(footerText(window, "skip"), nullptr);
}

TEST(LocalModelInstallSectionView, eachPhaseShowsItsRowAndTheLogIsRevealed) {
  auto settings = settingsWith();
  auto flow = std::make_shared<FakeInstallFlow>();
  auto revealer = std::make_shared<FakeFileRevealer>();
  auto model = std::make_shared<LocalModelInstallSectionModel>(LocalModelInstallSectionModel::Services{
      .settings = settings, .install = flow, .removeModel = {}, .refreshHealth = {},
      .workerLog = "/tmp/logs/viza-worker.log", .revealer = revealer});
  LocalModelInstallSection view(model);
  view.resize(480, 120);
  view.show();
  model->appeared();
  settle();
  const auto button = [&](const char* title) {
    for (auto* widget : view.findChildren<QPushButton*>(QString::fromUtf8(title))) {
      if (widget->isVisible()) return widget;
    }
    return static_cast<QPushButton*>(nullptr);
  };
  EXPECT_TRUE(showsText(view, "Not downloaded yet"));
  EXPECT_NE(button("Download"), nullptr);
  EXPECT_NE(view.findChild<QCheckBox*>("largerModel"), nullptr);
  saveShot(view, "install-view-not-installed.png");

  flow->report(Phase::installing(ModelDownloadProgress::downloading("model.safetensors", 2, 4,
                                                                      40 << 20, 160 << 20)));
  settle();
  EXPECT_TRUE(showsText(view, "Downloading model.safetensors (2/4) \u2014 160 MB"));
  QProgressBar* bar = nullptr;
  for (auto* shown : view.findChildren<QProgressBar*>()) {
    if (shown->isVisible()) bar = shown;
  }
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->value(), 313);  // 0.3125 of 1000
  EXPECT_NE(button("Cancel"), nullptr);
  EXPECT_EQ(button("Download"), nullptr);
  saveShot(view, "install-view-downloading.png");

  flow->report(Phase::notWorking("Its model files are damaged."));
  settle();
  EXPECT_TRUE(showsText(view, "Local AI isn't working. Its model files are damaged."));
  for (const char* title : {"Fix", "Check Again", "Show Log"}) EXPECT_NE(button(title), nullptr) << title;
  saveShot(view, "install-view-not-working.png");
  button("Show Log")->click();
  settle();
  EXPECT_EQ(revealer->revealed(), std::vector<std::filesystem::path>{"/tmp/logs/viza-worker.log"});

  flow->report(Phase::working("88 MB"));
  settle();
  EXPECT_TRUE(showsText(view, "Local AI is working (88 MB)"));
  EXPECT_NE(button("Remove"), nullptr);
  saveShot(view, "install-view-working.png");
}

TEST(LocalModelInstallSectionView, theSearchPageShowsItOnlyWhileLocalAIIsOnAndMakesANewOneEachTime) {
  auto settings = settingsWith();
  auto health = std::make_shared<shelltest::FakeHealth>();
  int flowsMade = 0;
  SearchPage page({.settings = settings,
                   .files = nullptr,
                   .localAI = health,
                   .background = inlineRunner(),
                   .toMain = [](std::function<void()> step) { step(); },
                   .contextHealth = [] { return ContextHealthSnapshot{}; },
                   .visualStatus = [] { return std::string("Ready"); },
                   .onDeviceModelAvailable = [] { return false; }},
                  nullptr, [&] {
                    ++flowsMade;
                    return LocalModelInstallSectionModel::Services{
                        .settings = settings, .install = std::make_shared<FakeInstallFlow>()};
                  });
  settle();
  ASSERT_NE(page.localModelInstall(), nullptr);  // Local AI is on by default
  EXPECT_EQ(page.localModelInstall()->row().text, "Not downloaded yet");  // checked at once
  EXPECT_EQ(flowsMade, 1);
  page.model().setLocalAIEnabled(false);
  settle();
  EXPECT_EQ(page.localModelInstall(), nullptr);
  page.model().setLocalAIEnabled(true);
  settle();
  EXPECT_NE(page.localModelInstall(), nullptr);
  EXPECT_EQ(flowsMade, 2);
  EXPECT_EQ(health->refreshes, 2);
}

}  // namespace
}  // namespace mivora
