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

TEST_F(IconProviderTest, folderGetsTheFolderIcon) {
  EXPECT_EQ(provider_.iconForPath(folder_.path().toStdString()).name(), QStringLiteral("folder"));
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
  ASSERT_EQ(work.size(), 1u) << "one decoding however often the icon is asked for";
  work.runOnWorker(0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return centreColour(*icon()) == kAppColour; }, 20000));

  const std::string huge = folder_.filePath("huge.jpg").toStdString();
  const QByteArray jpeg = uitest::jpegDeclaring(28000);
  std::ofstream(huge, std::ios::binary).write(jpeg.constData(), jpeg.size());
  const std::string hugeEntry = folder_.filePath("huge.desktop").toStdString();
  std::ofstream(hugeEntry) << "[Desktop Entry]\nType=Application\nName=Huge\nIcon=" << huge << "\n";
  ASSERT_TRUE(provider.icon(candidate(Type::file, hugeEntry)));
  ASSERT_EQ(work.size(), 2u);
  work.runOnWorker(1);
  QCoreApplication::processEvents();
  const auto generic = provider.icon(candidate(Type::file, hugeEntry));
  ASSERT_TRUE(generic);
  EXPECT_FALSE(generic->isNull());
  EXPECT_EQ(work.size(), 2u) << "a picture that failed is not decoded again";
}

// The pictures kept decoded are bounded: past the bound the oldest goes, and is decoded again
// at its next use.
TEST_F(IconProviderTest, keepsAtMostTheBoundOfPicturesDecoded) {
  HeldWork work;
  IconProvider provider(work.runner());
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
    ASSERT_TRUE(provider.icon(candidate(Type::file, entry)));
    work.runOnWorker(work.size() - 1);
    QCoreApplication::processEvents();
  }
  const std::size_t decodings = work.size();
  ASSERT_EQ(decodings, IconProvider::kMaxKeptPictures + 1);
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
