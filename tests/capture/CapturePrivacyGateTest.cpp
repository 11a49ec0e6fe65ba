#include <gtest/gtest.h>

#include "core/capture/CapturePrivacyGate.h"
#include "model/TestSettings.h"
#include "platform/fake/FakeScreenCapture.h"
#include "platform/fake/FakeSessionState.h"

namespace mivora {
namespace {

using ScreenWindows = std::vector<CapturePrivacyGate::ScreenWindow>;

struct GateCase {
  const char* name;
  bool locked = false;
  bool lowPower = false;
  bool secureInput = false;
  ScreenWindows screen;
  CaptureGateResult expected;
};

class CapturePrivacyGateTest : public ::testing::Test {
 protected:
  CapturePrivacyGate gateWith(ScreenWindows screen) {
    return CapturePrivacyGate({.session = session_,
                               .settings = settings_,
                               .screenWindows = [screen] { return screen; },
                               .lexicon = &lexicon_});
  }

  std::shared_ptr<FakeSessionState> session_ = std::make_shared<FakeSessionState>();
  std::shared_ptr<UserSettings> settings_ = settingsWith();
  CapturePrivacyLexicon lexicon_ = CapturePrivacyLexicon::builtIn();
};

TEST_F(CapturePrivacyGateTest, contextTestsInOrderFirstThatHoldsWins) {
  const auto paused = [](std::string_view reason) {
    return CaptureGateResult::paused(std::string(reason));
  };
  const GateCase cases[] = {
      {.name = "nothing holds", .expected = CaptureGateResult::allowed()},
      {.name = "locked beats low power", .locked = true, .lowPower = true,
       .expected = paused("screen locked")},
      {.name = "low power", .lowPower = true, .expected = paused("power saver on")},
      {.name = "owner Screen Sharing in any case", .secureInput = true,
       .screen = {{"Editor", "notes"}, {"SCREEN sharing", ""}}, .expected = paused("screen sharing")},
      {.name = "owner only containing the words", .screen = {{"My Screen Sharing Tool", ""}},
       .expected = CaptureGateResult::allowed()},
      {.name = "title fragment whoever owns it", .screen = {{"Browser", "Meet Is Sharing Your Screen"}},
       .expected = paused("screen sharing")},
      {.name = "secure input", .secureInput = true, .expected = paused("secure input")},
  };
  for (const GateCase& c : cases) {
    session_->setLocked(c.locked);
    session_->setLowPowerMode(c.lowPower);
    session_->setSecureInputOn(c.secureInput);
    EXPECT_EQ(gateWith(c.screen).evaluateContext(), c.expected) << c.name;
  }
}

TEST_F(CapturePrivacyGateTest, applicationsByFragmentAndByTheUsersWholeIdentifiers) {
  settings_->setVisualMivoraExcludedBundleIDs({"org.example.Mail"});
  const auto gate = gateWith({});
  const std::pair<const char*, bool> cases[] = {
      {"com.1Password.app", false}, {"org.example.mail", false}, {"ORG.EXAMPLE.MAIL", false},
      {"org.example.mail.helper", true}, {"org.gnome.TextEditor", true}, {"", true}};
  for (const auto& [bundleId, allowed] : cases) {
    const CaptureGateResult result = gate.evaluateApp(bundleId);
    EXPECT_EQ(result.reason(), allowed ? "" : "excluded application") << bundleId;
  }
}

TEST_F(CapturePrivacyGateTest, titlesBySensitiveWordsThenByTheUsersSites) {
  settings_->setVisualMivoraExcludedSites({"", "Intranet"});
  const auto gate = gateWith({});
  const std::pair<const char*, CaptureGateResult> cases[] = {
      {"Private Browsing", CaptureGateResult::paused("private or sensitive window")},
      {"Change password", CaptureGateResult::paused("private or sensitive window")},
      {"Company intranet · Home", CaptureGateResult::paused("excluded site")},
      {"Quarterly report 2024", CaptureGateResult::allowed()},
      {"", CaptureGateResult::allowed()}};
  for (const auto& [title, expected] : cases) EXPECT_EQ(gate.evaluateTitle(title), expected) << title;
}

TEST_F(CapturePrivacyGateTest, theShippedTableKeepsLinuxSecretKeepersAndSharingOut) {
  lexicon_ = CapturePrivacyLexicon::load(MivoraResources::bundle());
  ASSERT_NE(lexicon_, CapturePrivacyLexicon::builtIn());
  const auto gate = gateWith({{"Firefox", "meet.example.org is sharing your screen."}});
  for (const char* app : {"org.keepassxc.KeePassXC", "com.bitwarden.desktop", "1password",
                          "org.gnome.seahorse.Application", "org.kde.kwalletmanager5",
                          "pinentry-gnome3", "polkit-gnome-authentication-agent-1"}) {
    EXPECT_FALSE(gate.evaluateApp(app).isAllowed()) << app;
  }
  for (const char* title : {"Mozilla Firefox Private Browsing", "New Incognito Tab",
                            "Enter passphrase for key", "Change password"}) {
    EXPECT_FALSE(gate.evaluateTitle(title).isAllowed()) << title;
  }
  EXPECT_EQ(gate.evaluateContext(), CaptureGateResult::paused("screen sharing"));
  EXPECT_TRUE(gate.evaluateApp("org.gnome.TextEditor").isAllowed());
}

TEST_F(CapturePrivacyGateTest, aGateMadeWhileTheScreenIsLockedStartsPaused) {
  session_->setLocked(true);
  const CapturePrivacyGate gate = gateWith({});
  EXPECT_EQ(gate.evaluateContext(), CaptureGateResult::paused("screen locked"));
}

TEST_F(CapturePrivacyGateTest, theScreenCaptureServiceTellsTheWindowsOnTheScreen) {
  const auto screen = std::make_shared<FakeScreenCapture>();
  screen->setWindows({{.owner = "Meet", .title = "Sharing your screen"}});
  const ScreenWindows windows = CapturePrivacyGate::onScreenWindows(screen)();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].owner, "Meet");
  EXPECT_EQ(windows[0].title, "Sharing your screen");
}

}  // namespace
}  // namespace mivora
