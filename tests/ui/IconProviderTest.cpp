#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/model/Url.h"
#include "platform/HungStorage.h"
#include "platform/StorageJudge.h"
#include "platform/fake/FakeInstalledApplications.h"
#include "ui/launcher/CandidateIconView.h"
#include "ui/HeldWork.h"
#include "ui/OddPictures.h"
#include "ui/launcher/IconProvider.h"

namespace mivora {
namespace {

using Type = SearchCandidateType;

using uitest::HeldWork;

const QColor kAppColour(20, 200, 60);
constexpr const char* kAppId = "org.example.Viewer";

SearchCandidate candidate(Type type, std::optional<std::string> path,
                          std::optional<std::string> bundleId = std::nullopt,
                          std::string title = "Result") {
  SearchCandidate::Fields fields;
  fields.id = "id";
  fields.type = type;
  fields.title = std::move(title);
  if (path) fields.path = Url::fromFilePath(*path);
  fields.appBundleIdentifier = std::move(bundleId);
  return SearchCandidate(std::move(fields));
}

QColor centreColour(const QIcon& icon) {
  const QImage image = icon.pixmap(IconProvider::kIconSide).toImage();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

// An installed application whose desktop entry names a solid green picture as its icon.
class IconProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    picture_ = folder_.filePath("viewer.png").toStdString();
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(kAppColour);
    ASSERT_TRUE(image.save(QString::fromStdString(picture_)));
    desktopEntry_ = folder_.filePath("org.example.Viewer.desktop").toStdString();
    std::ofstream(desktopEntry_) << "[Desktop Entry]\nType=Application\nName=Viewer\n"
                                 << "Exec=viewer\nIcon=" << picture_ << "\n\n[Desktop Action New]\n"
                                 << "Icon=other\n";
    InstalledApplications::setShared(std::make_shared<FakeInstalledApplications>(
        std::vector<InstalledApplication>{{kAppId, desktopEntry_, "Viewer", std::nullopt, false}}));
  }
  void TearDown() override { InstalledApplications::setShared(nullptr); }

  QTemporaryDir folder_;
  std::string picture_;
  std::string desktopEntry_;
  IconProvider provider_;
};

TEST_F(IconProviderTest, filesOfOnePathShareOneEntryAndMissingFilesGetTheirTypesIcon) {
  const std::string missing = folder_.filePath("gone.txt").toStdString();
  const auto first = provider_.icon(candidate(Type::file, missing));
  const auto second = provider_.icon(candidate(Type::file, missing));
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->isNull());
  EXPECT_EQ(first->cacheKey(), second->cacheKey());
  EXPECT_EQ(provider_.cachedCount(), 1);
  EXPECT_TRUE(provider_.isCached(QString::fromStdString("path:" + missing)));
}

// Runs on workers the works handed over from `done` on, and what they post, until no new one
// comes; `done` counts the works run.
void settle(HeldWork& work, std::size_t& done) {
  while (done < work.size()) {
    work.runOnWorker(done++);
    QCoreApplication::processEvents();
  }
}

TEST_F(IconProviderTest, folderGetsTheFolderIconFromTheIndexElseOnceLookedAt) {
  HeldWork work;
  IconProvider provider(work.runner());
  const std::string folder = folder_.path().toStdString();
  EXPECT_EQ(provider.iconForPath(folder, /*isFolder=*/true).name(), QStringLiteral("folder"));
  EXPECT_EQ(work.size(), 0u) << "what the index knows is not looked at";

  const std::string other = folder_.filePath("Reports").toStdString();
  std::filesystem::create_directory(other);
  EXPECT_NE(provider.iconForPath(other).name(), QStringLiteral("folder"));
  ASSERT_EQ(work.size(), 1u);
  EXPECT_FALSE(provider.isCached(QString::fromStdString("path:" + other)))
      << "the icon that stands in is not kept";
  std::size_t done = 0;
  settle(work, done);
  EXPECT_EQ(provider.iconForPath(other).name(), QStringLiteral("folder"));
  EXPECT_TRUE(provider.isCached(QString::fromStdString("path:" + other)));
}

// Drawing a row touches no file on the main thread: a name with a type, or a folder the index
// knows, gives the icon at once; any other file is looked at on a worker (through the storage
// judge) while the icon its name suggests stands in, the type its contents tell once it came.
TEST_F(IconProviderTest, aFilesIconComesFromItsNameAndTheIndexElseFromALookAway) {
  HeldWork work;
  IconProvider provider(work.runner());
  // Under a folder that does not exist: nothing could be found there, were it looked at.
  const std::string absent = folder_.filePath("absent/report.txt").toStdString();
  EXPECT_FALSE(provider.iconForPath(absent, /*isFolder=*/false).isNull());
  EXPECT_FALSE(provider.iconForPath(absent).isNull());
  EXPECT_EQ(work.size(), 0u) << "a name with a type is not looked at";

  const std::string notes = folder_.filePath("harbour notes").toStdString();
  std::ofstream(notes) << "Notes on the harbour walk\n";
  const QIcon standIn = provider.iconForPath(notes, /*isFolder=*/false);
  EXPECT_FALSE(standIn.isNull());
  provider.iconForPath(notes, /*isFolder=*/false);
  ASSERT_EQ(work.size(), 1u) << "one look however often the icon is asked for";
  std::size_t done = 0;
  settle(work, done);
  EXPECT_EQ(provider.iconForPath(notes, /*isFolder=*/false).name(),
            provider.iconForPath(absent).name())
      << "the type its contents tell (text), as a text file's name tells";
  EXPECT_EQ(work.size(), 1u);
}

// A share whose server has gone (every call fails with ENOTCONN, as a dropped sshfs) is the
// storage judge's: the look that meets the error judges it, and its file keeps the icon its
// name suggests.
TEST_F(IconProviderTest, aShareWhoseServerWentAwayIsJudgedByTheLookAtItsFile) {
  const std::filesystem::path scratch = folder_.path().toStdString();
  std::filesystem::create_directories(scratch / "shown");
  std::ofstream(scratch / "shown" / "tide notes") << "High water at noon\n";
  std::ofstream(scratch / "gone") << "gone\n";
  std::string whyNot;
  const auto share = platformtest::HungStorage::failingMirror(
      scratch / "share", scratch / "shown", scratch / "gone", "ENOTCONN", {"."}, whyNot);
  if (!share) GTEST_SKIP() << whyNot;
  const std::string file = (scratch / "share" / "tide notes").string();
  HeldWork work;
  IconProvider provider(work.runner());
  const QIcon standIn = provider.iconForPath(file, /*isFolder=*/false);
  ASSERT_EQ(work.size(), 1u);
  std::size_t done = 0;
  settle(work, done);
  // The judge reads the mount table anew at most every few seconds: a share mounted a moment
  // ago is told apart once it did.
  EXPECT_TRUE(QTest::qWaitFor([&] { return StorageJudge::shared()->waits(file); }, 10000));
  EXPECT_EQ(provider.iconForPath(file, /*isFolder=*/false).name(), standIn.name());
  EXPECT_EQ(work.size(), 1u) << "a file whose storage is judged is not looked at again";
}

TEST_F(IconProviderTest, applicationFoundByIdIsCachedUnderItsIdOnly) {
  const auto byId = [this] {
    return provider_.icon(candidate(Type::application, std::nullopt, kAppId));
  };
  ASSERT_TRUE(byId());
  // The picture its entry names is decoded away from the main thread.
  ASSERT_TRUE(QTest::qWaitFor([&] { return centreColour(*byId()) == kAppColour; }, 20000));
  EXPECT_TRUE(provider_.isCached(QStringLiteral("bundle:org.example.Viewer")));
  EXPECT_EQ(provider_.cachedCount(), 1);

  const auto byPath = provider_.icon(candidate(Type::file, desktopEntry_));
  ASSERT_TRUE(byPath);
  EXPECT_EQ(centreColour(*byPath), kAppColour);
  EXPECT_EQ(provider_.cachedCount(), 2);
}

// The picture an Icon= line names may be of any size: the generic application icon stands in
// until it was decoded elsewhere, and one that declares more pixels than the budget never
// comes.
TEST_F(IconProviderTest, pictureNamedByTheEntryIsDecodedAwayFromTheMainThread) {
  HeldWork work;
  IconProvider provider(work.runner());
  const auto icon = [&] { return provider.icon(candidate(Type::file, desktopEntry_)); };
  ASSERT_TRUE(icon());
  EXPECT_NE(centreColour(*icon()), kAppColour);
  ASSERT_EQ(work.size(), 1u) << "the entry is read away from the main thread, once";
  work.runOnWorker(0);
  QCoreApplication::processEvents();
  ASSERT_TRUE(icon());
  EXPECT_NE(centreColour(*icon()), kAppColour);
  ASSERT_EQ(work.size(), 2u) << "one decoding however often the icon is asked for";
  work.runOnWorker(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return centreColour(*icon()) == kAppColour; }, 20000));

  const std::string huge = folder_.filePath("huge.jpg").toStdString();
  const QByteArray jpeg = uitest::jpegDeclaring(28000);
  std::ofstream(huge, std::ios::binary).write(jpeg.constData(), jpeg.size());
  const std::string hugeEntry = folder_.filePath("huge.desktop").toStdString();
  std::ofstream(hugeEntry) << "[Desktop Entry]\nType=Application\nName=Huge\nIcon=" << huge << "\n";
  ASSERT_TRUE(provider.icon(candidate(Type::file, hugeEntry)));
  std::size_t done = 2;
  settle(work, done);  // the entry is read
  ASSERT_TRUE(provider.icon(candidate(Type::file, hugeEntry)));
  settle(work, done);  // its picture's decoding fails
  ASSERT_EQ(work.size(), 4u);
  const auto generic = provider.icon(candidate(Type::file, hugeEntry));
  ASSERT_TRUE(generic);
  EXPECT_FALSE(generic->isNull());
  EXPECT_EQ(work.size(), 4u) << "a picture that failed is not decoded again";
}

// The pictures kept decoded are bounded: past the bound the oldest goes, and is decoded again
// at its next use.
TEST_F(IconProviderTest, keepsAtMostTheBoundOfPicturesDecoded) {
  HeldWork work;
  IconProvider provider(work.runner());
  std::size_t done = 0;
  std::vector<std::string> entries;
  for (std::size_t n = 0; n <= IconProvider::kMaxKeptPictures; ++n) {
    const std::string entry =
        folder_.filePath(QStringLiteral("app%1.desktop").arg(n)).toStdString();
    // One picture file per entry, so each is a picture of its own.
    const std::string picture = folder_.filePath(QStringLiteral("app%1.png").arg(n)).toStdString();
    std::filesystem::copy_file(picture_, picture);
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=App\nIcon=" << picture
                         << "\n";
    entries.push_back(entry);
    // The entry is read, then its picture decoded.
    ASSERT_TRUE(provider.icon(candidate(Type::file, entry)));
    settle(work, done);
    ASSERT_TRUE(provider.icon(candidate(Type::file, entry)));
    settle(work, done);
  }
  const std::size_t decodings = work.size();
  ASSERT_EQ(decodings, 2 * (IconProvider::kMaxKeptPictures + 1));
  ASSERT_TRUE(provider.icon(candidate(Type::file, entries.back())));
  EXPECT_EQ(work.size(), decodings) << "the newest picture was not kept";
  ASSERT_TRUE(provider.icon(candidate(Type::file, entries.front())));
  EXPECT_EQ(work.size(), decodings + 1) << "the oldest picture was kept past the bound";
}

TEST_F(IconProviderTest, unknownApplicationGivesNothingAndIsNotCached) {
  EXPECT_FALSE(provider_.iconForBundleId("org.example.Missing"));
  EXPECT_FALSE(provider_.icon(candidate(Type::application, std::nullopt)));
  EXPECT_EQ(provider_.cachedCount(), 0);
}

TEST_F(IconProviderTest, onlyFilesAndApplicationsHaveIconsOfTheirOwn) {
  for (const Type type :
       {Type::window, Type::webPage, Type::clipboard, Type::systemToggle, Type::terminalCommand}) {
    EXPECT_FALSE(provider_.icon(candidate(type, desktopEntry_, kAppId))) << toString(type);
  }
  EXPECT_FALSE(provider_.icon(candidate(Type::file, std::nullopt)));
  EXPECT_EQ(provider_.cachedCount(), 0);
}

// The candidate icon drawn at twice its size into a transparent picture.
QImage drawn(const SearchCandidate& shown) {
  QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.scale(2, 2);
  CandidateIconView::paint(painter, QRectF(0, 0, 30, 30), shown);
  painter.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

TEST_F(IconProviderTest, viewDrawsTheApplicationsOwnIconElseItsTile) {
  // Drawn again once the picture has arrived.
  const SearchCandidate application = candidate(Type::application, desktopEntry_);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return drawn(application).pixelColor(30, 30) == kAppColour; }, 20000));

  // "Lock Screen" is a plain toggle: cyan to blue, with the white symbol in the middle.
  const QImage tile =
      drawn(candidate(Type::systemToggle, std::nullopt, std::nullopt, "Lock Screen"));
  const QColor nearTopLeft = tile.pixelColor(8, 8);
  EXPECT_EQ(nearTopLeft.alpha(), 255);
  EXPECT_GT(nearTopLeft.blue(), 180);
  EXPECT_LT(nearTopLeft.red(), 120);
  EXPECT_LT(tile.pixelColor(0, 59).alpha(), 255);  // beside the tile: its shadow at most
}

TEST_F(IconProviderTest, selectedAndUnselectedIconsLookTheSame) {
  CandidateIconView view;
  view.setCandidate(candidate(Type::systemToggle, std::nullopt, std::nullopt, "Toggle Dark Mode"),
                    /*isSelected=*/true);
  const QImage selected = view.grab().toImage();
  view.setCandidate(candidate(Type::systemToggle, std::nullopt, std::nullopt, "Toggle Dark Mode"),
                    /*isSelected=*/false);
  EXPECT_EQ(view.grab().toImage(), selected);
}

}  // namespace
}  // namespace mivora
