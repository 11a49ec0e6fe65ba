#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/HungStorage.h"
#include "platform/StorageJudge.h"
#include "ui/FileOpenings.h"
#include "ui/HeldWork.h"
#include "ui/OddPictures.h"
#include "ui/launcher/PreviewWindow.h"

namespace mivora {
namespace {

class OneFile final : public PreviewPanel::DataSource {
 public:
  explicit OneFile(std::optional<Url> url) : url_(std::move(url)) {}
  std::size_t numberOfPreviewItems() const override { return url_ ? 1 : 0; }
  std::optional<Url> previewItem(std::size_t index) const override {
    return index == 0 ? url_ : std::nullopt;
  }
  void set(std::optional<Url> url) { url_ = std::move(url); }

 private:
  std::optional<Url> url_;
};

using Presentation = PreviewWindow::Presentation;

using uitest::HeldWork;

// Whether the window comes to show its item so, its contents having been prepared away from
// the main thread.
bool comesToShow(const PreviewWindow& window, Presentation presentation) {
  return QTest::qWaitFor([&] { return window.presentation() == presentation; }, 20000);
}

class PreviewWindowTest : public ::testing::Test {
 protected:
  Url write(const QString& name, const QByteArray& bytes) {
    const QString path = folder_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return Url::fromFilePath(path.toStdString());
  }
  Url writePng(const QString& name) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString path = folder_.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return Url::fromFilePath(path.toStdString());
  }

  QTemporaryDir folder_;
};

TEST_F(PreviewWindowTest, isNotCreatedUntilOpened) {
  PreviewWindow window;
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.window(), nullptr);
}

TEST_F(PreviewWindowTest, opensAPictureAndCloses) {
  OneFile source(writePng("photo.png"));
  PreviewWindow window;
  window.open(source);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(comesToShow(window, Presentation::image));
  EXPECT_TRUE(PreviewWindow::isPreviewWindow(window.window()));
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(window.window()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
      << "the closed window kept what it showed";
}

TEST_F(PreviewWindowTest, reloadShowsTheSourcesNewItem) {
  OneFile source(writePng("photo.png"));
  PreviewWindow window;
  window.open(source);
  source.set(write("notes.txt", "first line\nsecond line\n"));
  window.reloadData();
  EXPECT_TRUE(comesToShow(window, Presentation::text));
  source.set(write("data.bin", QByteArray("\x00\x01\x02\x03", 4)));
  window.reloadData();
  EXPECT_TRUE(comesToShow(window, Presentation::fileInfo));
  EXPECT_TRUE(window.isVisible());
}

// A share whose server fails every call (EIO) is the storage judge's once the large preview
// met the error: the preview shows the file by its name.
TEST_F(PreviewWindowTest, aShareThatFailsIsJudgedAndItsFileShownByItsName) {
  const std::filesystem::path scratch = folder_.path().toStdString();
  std::filesystem::create_directories(scratch / "shown");
  std::ofstream(scratch / "shown" / "quay-survey.txt") << "The survey of the quay\n";
  std::ofstream(scratch / "failing") << "failing\n";
  std::string whyNot;
  const auto share = platformtest::HungStorage::failingMirror(
      scratch / "share", scratch / "shown", scratch / "failing", "EIO", {"."}, whyNot);
  if (!share) GTEST_SKIP() << whyNot;
  const std::string file = (scratch / "share" / "quay-survey.txt").string();
  OneFile source(Url::fromFilePath(file));
  PreviewWindow window;
  window.open(source);
  EXPECT_TRUE(comesToShow(window, Presentation::fileInfo));
  // The judge reads the mount table anew at most every few seconds: a share mounted a moment
  // ago is told apart once it did.
  EXPECT_TRUE(QTest::qWaitFor([&] { return StorageJudge::shared()->waits(file); }, 10000));
}

TEST_F(PreviewWindowTest, showsTheFirstPageOfAPdf) {
  const QString path = folder_.filePath("letter.pdf");
  {
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(100, 100, "Dear reader");
  }
  OneFile source(Url::fromFilePath(path.toStdString()));
  PreviewWindow window;
  window.open(source);
  EXPECT_TRUE(comesToShow(window, Presentation::pdf));
}

TEST_F(PreviewWindowTest, escapeAndSpaceClose) {
  OneFile source(write("notes.txt", "some text"));
  PreviewWindow window;
  for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Space}) {
    window.open(source);
    ASSERT_TRUE(window.isVisible());
    ASSERT_TRUE(comesToShow(window, Presentation::text));
    // The text view holds the keyboard focus; it must not keep these keys for itself.
    QWidget* textView = window.window()->focusProxy();
    ASSERT_NE(textView, nullptr);
    QTest::keyClick(textView, key);
    EXPECT_FALSE(window.isVisible()) << key;
  }
}

// The size reads as in the preview pane and the clean-up; a line break in the name shows as a
// stand-in in the title and the name line.
TEST_F(PreviewWindowTest, fileInfoWritesTheSizeAndTheNameLikeThePane) {
  OneFile source(write(QStringLiteral("line\nbreak.bin"), QByteArray(7000, '\0')));
  PreviewWindow window;
  window.open(source);
  ASSERT_TRUE(comesToShow(window, Presentation::fileInfo));
  EXPECT_EQ(window.window()->windowTitle(), QStringLiteral("line⏎break.bin"));
  QStringList labels;
  for (const QLabel* label : window.window()->findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains(QStringLiteral("7.0 kB"))) << labels.join(" | ").toStdString();
  EXPECT_TRUE(labels.contains(QStringLiteral("line⏎break.bin"))) << labels.join(" | ").toStdString();
}

// Nothing of the file is read on the main thread: the window opens on its name and the icon the
// name suggests, and shows the picture once it was decoded elsewhere.
TEST_F(PreviewWindowTest, opensOnAPlaceholderAndShowsThePictureWhenItArrives) {
  OneFile source(writePng("photo.png"));
  HeldWork work;
  PreviewWindow window(work.runner());
  window.open(source);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.presentation(), Presentation::placeholder);
  EXPECT_EQ(window.window()->windowTitle(), QStringLiteral("photo.png"));
  ASSERT_EQ(work.size(), 1u);

  work.runOnWorker(0);
  EXPECT_TRUE(comesToShow(window, Presentation::image));
}

TEST_F(PreviewWindowTest, contentsOfAnItemReplacedMeanwhileAreDropped) {
  OneFile source(writePng("photo.png"));
  HeldWork work;
  PreviewWindow window(work.runner());
  window.open(source);
  source.set(write("notes.txt", "some text"));
  window.reloadData();
  ASSERT_EQ(work.size(), 2u);

  work.runOnWorker(1);
  ASSERT_TRUE(comesToShow(window, Presentation::text));
  work.runOnWorker(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.presentation(), Presentation::text);
  EXPECT_EQ(window.shownItem(), source.previewItem(0));
}

TEST_F(PreviewWindowTest, escapeClosesWhileTheContentsAreStillBeingPrepared) {
  OneFile source(writePng("photo.png"));
  HeldWork work;
  PreviewWindow window(work.runner());
  window.open(source);
  QTest::keyClick(window.window(), Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
  work.runOnWorker(0);
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.isVisible());
}

// Contents whose preparation ended as the window closed arrive after it: the closed window
// keeps none of them.
TEST_F(PreviewWindowTest, contentsArrivingAfterTheWindowClosedAreDropped) {
  OneFile source(writePng("photo.png"));
  HeldWork work;
  PreviewWindow window(work.runner());
  window.open(source);
  ASSERT_EQ(work.size(), 1u);
  work.runOnWorker(0);
  window.close();

  QCoreApplication::processEvents();
  EXPECT_NE(window.presentation(), Presentation::image);
  EXPECT_TRUE(window.window()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
      << "the closed window took what arrived after it closed";
}

// An item replaced or closed before its preparation's turn came is never read.
TEST_F(PreviewWindowTest, anItemReplacedOrClosedBeforeItsTurnIsNotRead) {
  const Url picture = writePng("photo.png");
  const Url notes = write("notes.txt", "some text");
  uitest::FileOpenings pictureOpenings(picture.filePath());
  uitest::FileOpenings notesOpenings(notes.filePath());
  OneFile source(picture);
  HeldWork work;
  PreviewWindow window(work.runner());
  window.open(source);
  source.set(notes);
  window.reloadData();
  window.close();
  ASSERT_EQ(work.size(), 2u);

  work.runOnWorker(0);
  work.runOnWorker(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(pictureOpenings.count(), 0);
  EXPECT_EQ(notesOpenings.count(), 0);
  EXPECT_EQ(window.presentation(), Presentation::placeholder);
}

// A picture declaring more pixels than the decoding budget shows its icon, name and size.
TEST_F(PreviewWindowTest, pictureBeyondTheBudgetShowsItsFileInformation) {
  OneFile source(write("quay-sketch.jpg", uitest::jpegDeclaring(28000)));
  PreviewWindow window;
  window.open(source);
  EXPECT_TRUE(comesToShow(window, Presentation::fileInfo));
}

TEST_F(PreviewWindowTest, otherWidgetsAreNotThePreviewWindow) {
  QWidget other;
  EXPECT_FALSE(PreviewWindow::isPreviewWindow(&other));
  EXPECT_FALSE(PreviewWindow::isPreviewWindow(nullptr));
}

}  // namespace
}  // namespace mivora
