#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "platform/HungStorage.h"
#include "platform/StorageJudge.h"
#include "ui/launcher/BoundedPictureReader.h"

// A picture on a share whose server stopped answering reads (its listing and the file's values
// still come, as an sshfs whose link dropped mid-session): the large preview, a thumbnail or an
// `Icon=` line's picture read its bytes through the door to the user's storage, so the thread
// that reads it is given back once the judge gave up on the share, the picture is unreadable
// for now (not failed: it is not held against it), and the share is judged waiting.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Far beyond the program's judge's patience with one call.
constexpr auto kAnswerPatience = 60s;

TEST(BoundedPictureReaderStoppedShare, aPictureWhoseReadsWaitIsUnreadableOnceTheJudgeGaveUp) {
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const fs::path scratch = folder.path().toStdString();
  fs::create_directories(scratch / "shown");
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(picture.save(QString::fromStdString((scratch / "shown/quay.png").string()), "PNG"));
  const fs::path flag = scratch / "stopped";
  std::string whyNot;
  auto share = platformtest::HungStorage::mirror(scratch / "share", scratch / "shown", flag,
                                                 {"."}, whyNot);
  if (!share) GTEST_SKIP() << whyNot;
  const std::string file = (scratch / "share/quay.png").string();
  ASSERT_EQ(BoundedPictureReader::readFile(file, 32).outcome,
            BoundedPictureReader::Outcome::decoded)
      << "the share answers";

  std::ofstream(flag) << "stopped\n";
  auto read = std::async(std::launch::async,
                         [&file] { return BoundedPictureReader::readFile(file, 32).outcome; });
  const bool answered = read.wait_for(kAnswerPatience) == std::future_status::ready;
  fs::remove(flag);  // whatever happened, the share answers before the test ends
  ASSERT_TRUE(answered) << "the picture's reading waited on the share";
  EXPECT_EQ(read.get(), BoundedPictureReader::Outcome::unreadable);
  EXPECT_TRUE(StorageJudge::shared()->waits(file));
}

}  // namespace
}  // namespace mivora
