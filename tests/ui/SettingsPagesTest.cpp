#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPalette>
#include <QScrollArea>
#include <QStyle>

#include <cstdlib>
#include <functional>
#include <memory>

#include "core/capture/ActivityHistory.h"
#include "core/capture/EvidenceIndex.h"
#include "core/model/MivoraDataStore.h"
#include "core/store/ActivityStore.h"
#include "model/TestSettings.h"
#include "platform/Paths.h"
#include "ui/DarkPalette.h"
#include "ui/ScratchPrivacyStores.h"
#include "ui/settings/PrivacyPage.h"
#include "ui/settings/SearchPage.h"

// The Privacy and Search pages as drawn, in the page area's size, light and dark; the pictures
// go to the artifacts folder (and to $MIVORA_SHOTS_DIR when set) to be looked at.
namespace mivora {
namespace {

namespace fs = std::filesystem;
constexpr QSize kPageArea(540, 560);

using uitest::darkPalette;

void saveShot(QWidget& page, const QString& name, bool dark,
              const std::function<void()>& prepare = {}) {
  page.setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
  if (prepare) prepare();
  page.resize(kPageArea);
  page.show();
  QApplication::processEvents();
  // The whole form, not only what the page area shows of it.
  QWidget* form = page.findChild<QScrollArea*>()->widget();
  form->adjustSize();
  QApplication::processEvents();
  const QImage picture = form->grab().toImage();
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(MIVORA_ARTIFACTS_DIR)));
  EXPECT_TRUE(picture.save(QStringLiteral(MIVORA_ARTIFACTS_DIR "/") + name));
  if (const char* shots = std::getenv("MIVORA_SHOTS_DIR")) {
    QDir().mkpath(shots);
    EXPECT_TRUE(picture.save(QString::fromUtf8(shots) + "/" + name));
  }
}

using uitest::scratchStores;

std::vector<QString> labelTexts(const QWidget& page) {
  std::vector<QString> texts;
  for (const auto* label : page.findChildren<QLabel*>()) texts.push_back(label->text());
  return texts;
}

bool shows(const QWidget& page, const QString& text) {
  for (const QString& shown : labelTexts(page)) {
    if (shown == text) return true;
  }
  return false;
}

TEST(SettingsPages, thePrivacyPageShowsAClearRowsNoticeAndIsDrawnLightAndDark) {
  PrivacyPage page({{SystemPermission::fullDiskAccess, true},
                    {SystemPermission::accessibility, false},
                    {SystemPermission::browserAutomation, false},
                    {SystemPermission::calendar, true},
                    {SystemPermission::screenRecording, true}},
                   scratchStores(paths::home() / "privacy-page"));
  page.clearNow(PrivacyPageModel::ClearRow::clipboard);
  QApplication::processEvents();
  EXPECT_TRUE(shows(page, "Clipboard history cleared."));
  saveShot(page, "settings-privacy-light.png", false);
  saveShot(page, "settings-privacy-dark.png", true);
}

TEST(SettingsPages, theSearchPageShowsTheStoredSettingsAndIsDrawnLightAndDark) {
  auto settings = settingsWith();
  settings->setIndexExtraFolders({(paths::home() / "Projects").string(), "/media/backup-disk/photos"});
  settings->setIndexExcludedFolders({(paths::home() / "Downloads/old").string()});
  settings->setVisualMivoraEnabled(true);
  settings->setVisualMivoraExcludedBundleIDs({"org.keepassxc.KeePassXC", "signal-desktop"});
  ContextHealthSnapshot health;
  health.totalEvidenceCount = 12840;
  health.visualEvidenceCount = 311;
  health.browserAvailable = true;
  health.sourceErrors = {"No readable browser history"};
  SearchPage page({.settings = settings,
                   .files = nullptr,
                   .localAI = nullptr,
                   .background = inlineRunner(),
                   .toMain = [](std::function<void()> step) { step(); },
                   .contextHealth = [health] { return health; },
                   .visualStatus = [] { return std::string("Ready"); },
                   .onDeviceModelAvailable = [] { return false; }});
  QApplication::processEvents();
  EXPECT_TRUE(shows(page, "Files indexed"));
  EXPECT_TRUE(shows(page, "—"));
  EXPECT_TRUE(shows(page, QLocale().toString(12840)));
  EXPECT_TRUE(shows(page, "No readable browser history"));

  saveShot(page, "settings-search-light.png", false);
  saveShot(page, "settings-search-dark.png", true);
}

bool showsPatternField(const QWidget& page) {
  for (const auto* field : page.findChildren<QLineEdit*>()) {
    if (field->isVisibleTo(&page) && field->placeholderText().startsWith("Add a pattern")) {
      return true;
    }
  }
  return false;
}

TEST(SettingsPages, thePatternGroupStaysAsTheUserLeftItWhenThePageIsDrawnAgain) {
  SearchPage page({.settings = settingsWith(),
                   .background = inlineRunner(),
                   .toMain = [](std::function<void()> step) { step(); }});
  page.show();
  QApplication::processEvents();
  EXPECT_FALSE(showsPatternField(page));
  page.openPatterns();
  QApplication::processEvents();
  EXPECT_TRUE(showsPatternField(page));
  page.setPalette(darkPalette());  // a new appearance draws every row again
  QApplication::processEvents();
  EXPECT_TRUE(showsPatternField(page));
}

}  // namespace
}  // namespace mivora
