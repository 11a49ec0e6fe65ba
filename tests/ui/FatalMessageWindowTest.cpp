#include "app/FatalMessageWindow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/RotatingLogFile.h"

namespace mivora {
namespace {

constexpr const char* kMessage =
    "Initialising the record store's container failed: cannot create the folder "
    "/home/ada/.local/share/Mivora: Not a directory";

struct ShownWindow {
  std::string title;
  std::string text;
  bool wasModal = false;
};

// Presses the window's button once it is shown, after noting what it says; the watch ends
// with the returned timer.
std::unique_ptr<QTimer> closeTheWindowWhenShown(std::optional<ShownWindow>& shown) {
  auto poll = std::make_unique<QTimer>();
  QObject::connect(poll.get(), &QTimer::timeout, poll.get(), [timer = poll.get(), &shown] {
    auto* window = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (window == nullptr) return;
    shown = ShownWindow{window->windowTitle().toStdString(), window->text().toStdString(),
                        window->isModal()};
    timer->stop();
    window->accept();
  });
  poll->start(10);
  return poll;
}

TEST(FatalMessageWindowTest, onTheWidgetsThreadTheWindowIsShownBeforeTheProgramEnds) {
  std::vector<std::string> ended;
  std::optional<ShownWindow> shownBeforeTheEnd;
  std::optional<ShownWindow> shown;
  const FatalHandler handler = FatalMessageWindow::showingBefore(
      [&](const std::string& message) {
        ended.push_back(message);
        shownBeforeTheEnd = shown;
      });
  const std::unique_ptr<QTimer> watch = closeTheWindowWhenShown(shown);
  handler(kMessage);
  EXPECT_EQ(ended, std::vector<std::string>{kMessage});
  ASSERT_TRUE(shownBeforeTheEnd.has_value()) << "the window comes first";
  EXPECT_EQ(shownBeforeTheEnd->title, "Orvanta");
  EXPECT_EQ(shownBeforeTheEnd->text, FatalMessageWindow::text(kMessage));
  EXPECT_TRUE(shownBeforeTheEnd->wasModal);
}

TEST(FatalMessageWindowTest, elsewhereTheProgramEndsWithoutAWindow) {
  std::vector<std::string> ended;
  const FatalHandler handler = FatalMessageWindow::showingBefore(
      [&](const std::string& message) { ended.push_back(message); });
  std::thread worker([&] { handler(kMessage); });
  worker.join();
  EXPECT_EQ(ended, std::vector<std::string>{kMessage});
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(FatalMessageWindowTest, theTextSaysWhatHappenedWhatToDoAndWhereItIsKept) {
  const std::string text = FatalMessageWindow::text(kMessage);
  EXPECT_THAT(text, testing::StartsWith("Orvanta has stopped"));
  EXPECT_THAT(text, testing::HasSubstr(kMessage));
  EXPECT_THAT(text, testing::HasSubstr("then start Orvanta again"));
  EXPECT_THAT(text, testing::HasSubstr(RotatingLogFile::failureLogFile().string()));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("mivora ")));
}

}  // namespace
}  // namespace mivora
