#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QMouseEvent>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>

#include "app/context/LiveServices.h"
#include "core/model/SystemPermission.h"
#include "core/model/UserSettings.h"
#include "core/shell/settings/GeneralPageModel.h"
#include "platform/Paths.h"
#include "platform/fake/FakeGlobalShortcutManager.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/InMemoryDefaultsStore.h"
#include "platform/qt/QtMainLoop.h"
#include "ui/DarkPalette.h"
#include "ui/ScratchPrivacyStores.h"
#include "ui/components/ActionRow.h"
#include "ui/components/AdvancedGroup.h"
#include "ui/components/PrimaryPill.h"
#include "ui/settings/GeneralPage.h"
#include "ui/settings/SettingsWindow.h"

namespace mivora {
namespace {

using Clock = std::chrono::steady_clock;
using Combination = FakeGlobalShortcutManager::Combination;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using uitest::darkPalette;

// Handles events until `done` holds; the bound only ends a test whose event never comes.
void processEventsUntil(const std::function<bool()>& done) {
  const auto giveUp = Clock::now() + std::chrono::minutes(1);
  while (!done() && Clock::now() < giveUp) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The Search page's background work may finish after its test: the loop it posts to lives as
// long as the test program.
MainLoop& mainLoop() {
  static auto* const loop = new QtMainLoop;
  return *loop;
}

class SettingsWindowTest : public testing::Test {
 protected:
  SettingsWindowTest() {
    UserSettings::Hooks hooks;
    hooks.updateShortcut = [this](std::uint32_t keyCode, std::uint32_t modifiers) {
      shortcuts_->updateShortcut(keyCode, modifiers);
    };
    settings_->setHooks(hooks);
    shortcuts_->registerShortcut([] {}, settings_->hotkeyKeyCode(), settings_->hotkeyModifiers());
  }

  std::unique_ptr<SettingsWindow> makeWindow(int missing = 0) {
    return std::make_unique<SettingsWindow>(
        SettingsPageContext{.settings = settings_,
                            .shortcuts = shortcuts_,
                            .showPage = {},
                            .privacyStores =
                                [] { return uitest::scratchStores(paths::home() / "privacy"); },
                            .searchServices = [this] { return searchServices(); },
                            .mainLoop = &mainLoop()},
        router_, [missing] { return missing; });
  }

  // The Search page reads the index and the context sources on the shared pool: each test waits
  // for its own reads, so none still runs when the program ends and its statics go.
  ~SettingsWindowTest() override {
    processEventsUntil([this] { return *running_ == 0; });
  }

  SearchPageModel::Services searchServices() {
    auto services = LiveServices::searchPageServices();
    services.background = [running = running_,
                           pool = services.background](std::function<void()> work) {
      ++*running;
      pool([running, work = std::move(work)] {
        work();
        --*running;
      });
    };
    return services;
  }

  std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<InMemoryDefaultsStore> store_ = std::make_shared<InMemoryDefaultsStore>();
  std::shared_ptr<UserSettings> settings_ =
      std::make_shared<UserSettings>(store_, std::make_shared<FakeLoginItemService>());
  std::shared_ptr<FakeGlobalShortcutManager> shortcuts_ =
      std::make_shared<FakeGlobalShortcutManager>();
  SettingsRouter router_;
};

TEST_F(SettingsWindowTest, opensOnGeneralAndMakesAPageAnewAtEachSelection) {
  const auto start = Clock::now();
  auto window = makeWindow();
  window->show();
  QApplication::processEvents();
  const double openingMs = millisecondsSince(start);
  EXPECT_EQ(window->size(), QSize(SettingsWindow::kWidth, SettingsWindow::kHeight));
  EXPECT_EQ(window->windowTitle(), "Orvanta Settings");
  QWidget* general = window->currentPage();
  ASSERT_NE(dynamic_cast<GeneralPage*>(general), nullptr);
  EXPECT_EQ(window->badgeText(SettingsPage::permissions), "");

  auto* sidebar = window->findChild<QListWidget*>();
  ASSERT_NE(sidebar, nullptr);
  const auto switching = Clock::now();
  sidebar->setCurrentRow(static_cast<int>(SettingsPage::search));
  QApplication::processEvents();
  const double switchingMs = millisecondsSince(switching);
  EXPECT_EQ(window->state().page(), SettingsPage::search);
  sidebar->setCurrentRow(static_cast<int>(SettingsPage::general));
  EXPECT_NE(dynamic_cast<GeneralPage*>(window->currentPage()), nullptr);
  EXPECT_NE(window->currentPage(), general) << "a page starts afresh each time it is selected";
  std::cout << "settings window: opened in " << openingMs << " ms, switched pages in "
            << switchingMs << " ms\n";
}

TEST_F(SettingsWindowTest, missingPermissionsOpenPrivacyWithTheirCountAndRequestsAreFollowed) {
  auto window = makeWindow(/*missing=*/2);
  EXPECT_EQ(window->state().page(), SettingsPage::permissions);
  EXPECT_EQ(window->badgeText(SettingsPage::permissions), "2");
  EXPECT_EQ(window->badgeText(SettingsPage::general), "");
  window->show();
  router_.request(SettingsPage::search);
  EXPECT_EQ(window->state().page(), SettingsPage::search);
  EXPECT_EQ(router_.requested(), std::nullopt);
  auto* sidebar = window->findChild<QListWidget*>();
  EXPECT_EQ(sidebar->currentRow(), static_cast<int>(SettingsPage::search));
}

// The calendar's permission row asks for the calendar folders: the Search page opens scrolled
// to the section that holds them, also in a window made for the request.
TEST_F(SettingsWindowTest, aRequestForTheCalendarFoldersOpensSearchScrolledToThem) {
  router_.request(settingsLocation(kCalendarFoldersAnchor));
  auto window = makeWindow();
  window->show();
  ASSERT_EQ(window->state().page(), SettingsPage::search);
  auto* scroll = window->currentPage()->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // The page scrolls once it is laid out, which takes a few events (more in a slow build).
  QScrollBar* bar = scroll->verticalScrollBar();
  processEventsUntil([bar] { return bar->value() > 0; });
  const QLabel* header = nullptr;
  for (const QLabel* label : scroll->widget()->findChildren<QLabel*>()) {
    if (label->text() == "Contextual search") header = label;
  }
  ASSERT_NE(header, nullptr);
  const int shownAt = header->mapTo(scroll->viewport(), QPoint(0, 0)).y();
  EXPECT_GT(bar->value(), 0);
  EXPECT_GE(shownAt, 0);
  EXPECT_LT(shownAt, 40) << "the section is at the top of the page";
}

TEST_F(SettingsWindowTest, theHotKeyPickerShowsLinuxKeysAndATakenKeyPutsItBack) {
  GeneralPage page(SettingsPageContext{.settings = settings_, .shortcuts = shortcuts_, .showPage = {}});
  QComboBox* picker = page.hotkeyPicker();
  ASSERT_EQ(picker->count(), 5);
  EXPECT_EQ(picker->currentText(), "Alt+Space");
  EXPECT_EQ(picker->itemText(2), "Ctrl+Space");
  EXPECT_EQ(picker->minimumWidth(), GeneralPage::kPickerWidth);

  picker->setCurrentIndex(2);
  emit picker->activated(2);
  EXPECT_EQ(settings_->hotkeyDisplayName(), "⌃ Space");
  EXPECT_EQ(shortcuts_->registered(), (Combination{49, 4096}));
  EXPECT_EQ(page.notice(), "");

  shortcuts_->refuse(Combination{49, 256});
  picker->setCurrentIndex(1);
  emit picker->activated(1);
  EXPECT_EQ(picker->currentText(), "Ctrl+Space") << "the picker shows the key in use again";
  EXPECT_EQ(page.notice(), "Super+Space is taken by another program. Ctrl+Space still opens Orvanta.");
}

TEST_F(SettingsWindowTest, aSwitchTheSettingsFileRefusesFlipsBackWithAFootnote) {
  GeneralPage page(SettingsPageContext{.settings = settings_, .shortcuts = shortcuts_, .showPage = {}});
  QCheckBox* preview = page.settingSwitch("Show the preview pane (Ctrl+Y)");
  ASSERT_NE(preview, nullptr);
  store_->failWrites(true);
  preview->click();
  EXPECT_FALSE(preview->isChecked());
  EXPECT_FALSE(settings_->previewPaneEnabled());
  EXPECT_TRUE(page.notice().contains("can't be written")) << page.notice().toStdString();
  store_->failWrites(false);
  preview->click();
  EXPECT_TRUE(preview->isChecked());
  EXPECT_EQ(page.notice(), "");
}

TEST(SettingsComponentsTest, aDisabledPillIgnoresClicksAndGroupsOpenAndDiscardTheirContent) {
  int runs = 0;
  PrimaryPill pill("Allow", /*isEnabled=*/false, [&] { ++runs; });
  pill.resize(pill.sizeHint());
  QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&pill, &press);
  EXPECT_EQ(runs, 0);
  pill.setPillEnabled(true);
  QApplication::sendEvent(&pill, &press);
  EXPECT_EQ(runs, 1);

  ActionRow row("Add Folder…", "plus.circle", QColor(10, 122, 255), std::nullopt, [&] { ++runs; });
  row.resize(400, row.sizeHint().height());
  QMouseEvent middle(QEvent::MouseButtonRelease, QPointF(300, 5), QPointF(300, 5), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&row, &middle);
  EXPECT_EQ(runs, 2) << "the empty middle of the row acts too";

  int built = 0;
  AdvancedGroup group("Files whose contents are never read", [&] {
    ++built;
    return new QWidget;
  });
  EXPECT_FALSE(group.isOpen());
  EXPECT_EQ(built, 0) << "closed groups build nothing";
  group.toggle();
  EXPECT_TRUE(group.isOpen());
  EXPECT_NE(group.content(), nullptr);
  group.toggle();
  EXPECT_EQ(group.content(), nullptr);
  group.toggle();
  EXPECT_EQ(built, 2) << "reopening builds the content again";
}

// Pictures of the window in both appearances, for looking at: artifacts/ and, when it exists,
// the project's folder of screenshots.
TEST_F(SettingsWindowTest, picturesOfTheGeneralPageInLightAndDark) {
  const QPalette original = QApplication::palette();
  for (const bool dark : {false, true}) {
    QApplication::setPalette(dark ? darkPalette() : original);
    auto window = makeWindow();
    window->show();
    QApplication::processEvents();
    const QImage picture = window->grab().toImage();
    const QString name = QString("settings-general-%1.png").arg(dark ? "dark" : "light");
    QDir().mkpath(MIVORA_ARTIFACTS_DIR);
    EXPECT_TRUE(picture.save(QStringLiteral(MIVORA_ARTIFACTS_DIR "/") + name));
    if (const char* shots = std::getenv("MIVORA_SHOTS_DIR")) picture.save(QString(shots) + "/" + name);
  }
  QApplication::setPalette(original);
}

}  // namespace
}  // namespace mivora
