#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/model/IndexPolicy.h"
#include "core/store/CodeChunker.h"
#include "platform/HungStorage.h"
#include "platform/StorageJudge.h"
#include "platform/UserStorage.h"
#include "platform/linux/JudgedUserStorage.h"
#include "platform/linux/XattrExtendedAttributes.h"
#include "platform/linux/XattrFolderTags.h"
#include "store/ScratchFolder.h"

// The door to the user's storage answers what the file system says on storage that answers,
// passes storage judged waiting over without touching it, and tells the judge of storage that
// fails; the roads that read the user's files through it (a path's forms, a code file's text,
// a folder's tags, a file's extended attributes) pass such storage over too.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = UserStorage::Outcome;
using Kind = UserStorage::Kind;

std::shared_ptr<StorageJudge> judgeWithShortPatience() {
  return std::make_shared<StorageJudge>(StorageJudge::Options{.patience = 300ms});
}

// The program's door replaced while it lives.
struct InstalledDoor {
  explicit InstalledDoor(std::shared_ptr<UserStorage> door) { UserStorage::setShared(door); }
  ~InstalledDoor() { UserStorage::setShared(nullptr); }
};

TEST(JudgedUserStorage, answersWhatTheFileSystemSaysOnStorageThatAnswers) {
  const storetest::ScratchFolder folder;
  fs::create_directories(folder / "notes");
  std::ofstream(folder / "notes/harbor.txt") << "the harbor contract\n";
  fs::create_symlink(folder / "notes/harbor.txt", folder / "link");
  fs::create_symlink(folder / "notes", folder / "notes-link");
  const JudgedUserStorage door(judgeWithShortPatience());
  const std::string file = (folder / "notes/harbor.txt").string();

  const auto status = door.status(file);
  ASSERT_TRUE(status.answered() && status.value);
  EXPECT_EQ(status.value->kind, Kind::file);
  EXPECT_EQ(status.value->size, 20u);
  EXPECT_EQ(door.status((folder / "link").string(), /*followLinks=*/false).value->kind, Kind::link);
  EXPECT_EQ(door.status((folder / "notes-link").string()).value->kind, Kind::folder);
  EXPECT_EQ(door.canonical((folder / "notes-link/harbor.txt").string()).value,
            fs::canonical(file).string());
  EXPECT_EQ(door.readLink((folder / "link").string()).value, file);
  EXPECT_EQ(door.read(file, 100).value, "the harbor contract\n");
  EXPECT_EQ(door.read(file, 10).value, "the harbor");
  const auto listing = door.list((folder / "notes").string());
  ASSERT_TRUE(listing.value);
  EXPECT_EQ(*listing.value, (std::vector<UserStorage::Entry>{{"harbor.txt", Kind::file}}));
  const auto valued = door.list((folder / "notes").string(), /*withValues=*/true);
  ASSERT_TRUE(valued.value && valued.value->size() == 1 && valued.value->front().values);
  EXPECT_EQ(valued.value->front().values, door.status(file).value);
  EXPECT_EQ(door.readAt(file, 4, 6).value, "harbor");
  EXPECT_EQ(door.readAt(file, 4, 100).value, "harbor contract\n");
  EXPECT_EQ(door.readAt(file, 100, 6).value, "") << "past the end is nothing";
  std::vector<std::string> pieces;
  const auto keep = [&pieces](std::string_view piece) {
    pieces.emplace_back(piece);
    return true;
  };
  EXPECT_EQ(door.readInPieces(file, 8, keep).value, true);
  EXPECT_EQ(pieces, (std::vector<std::string>{"the harb", "or contr", "act\n"}));
  pieces.clear();
  EXPECT_EQ(door.readInPieces(file, 10, keep).value, true);
  EXPECT_EQ(pieces, (std::vector<std::string>{"the harbor", " contract\n"}))
      << "a file that ends with a whole piece";
  pieces.clear();
  EXPECT_EQ(door.readInPieces(file, 8, [&](std::string_view piece) { return keep(piece) && false; })
                .value,
            true);
  EXPECT_EQ(pieces.size(), 1u) << "the reader stops when it is told to";
  EXPECT_EQ(door.readInPieces((folder / "link").string(), 8, keep).error, ELOOP);
  const std::string tags = "harbor,contracts";
  if (setxattr(file.c_str(), "user.xdg.tags", tags.data(), tags.size(), 0) == 0) {
    EXPECT_EQ(door.attribute(file, "user.xdg.tags").value, tags);
    EXPECT_EQ(door.attribute((folder / "link").string(), "user.xdg.tags").value, tags)
        << "through the link";
    const auto ofLink =
        door.attribute((folder / "link").string(), "user.xdg.tags", /*followLinks=*/false);
    EXPECT_TRUE(ofLink.absent()) << "the link itself has none";
    const auto untagged = door.attribute((folder / "notes").string(), "user.xdg.tags");
    EXPECT_TRUE(untagged.absent());
    EXPECT_EQ(untagged.error, ENODATA);
  }

  struct Absent {
    const char* what;
    UserStorage::Answer<std::string> answer;
    int error;
  };
  for (const Absent& absent :
       {Absent{"missing", door.read((folder / "gone.txt").string(), 100), ENOENT},
        Absent{"a folder", door.read((folder / "notes").string(), 100), EINVAL},
        Absent{"through a link", door.read((folder / "link").string(), 100), ELOOP},
        Absent{"not a link", door.readLink(file), EINVAL},
        Absent{"below a file", door.canonical(file + "/x"), ENOTDIR},
        Absent{"no attribute of a missing file",
               door.attribute((folder / "gone.txt").string(), "user.xdg.tags"), ENOENT}}) {
    SCOPED_TRACE(absent.what);
    EXPECT_TRUE(absent.answer.absent());
    EXPECT_EQ(absent.answer.error, absent.error);
  }
}

// A share whose server went away as a whole: the first call is left waiting and judges it;
// every later call on it is passed over at once, and so are the roads that read through the
// program's door.
TEST(JudgedUserStorage, storageJudgedWaitingIsPassedOverOnEveryCallAndRoad) {
  const storetest::ScratchFolder folder;
  const fs::path shown = folder / "shown";
  fs::create_directories(shown / "dock");
  std::ofstream(shown / "dock/tariffs.py") << "def harbor_tariff(tonnage):\n    return 3\n";
  const fs::path flag = folder / "stalled";
  std::ofstream(flag) << "stalled\n";
  std::string whyNot;
  const fs::path share = folder / "nas";
  const auto mounted = platformtest::HungStorage::mirror(share, shown, flag, {"."}, whyNot,
                                                         /*attributesWait=*/true);
  if (!mounted) GTEST_SKIP() << whyNot;
  struct Answering {
    fs::path flag;
    ~Answering() { fs::remove(flag); }
  } answering{flag};
  const auto judge = judgeWithShortPatience();
  const auto door = std::make_shared<JudgedUserStorage>(judge);
  const std::string file = (share / "dock/tariffs.py").string();

  EXPECT_EQ(door->status(file).outcome, Outcome::waits);
  ASSERT_TRUE(judge->waits(file));
  EXPECT_TRUE(door->waits(file));
  EXPECT_EQ(door->status(file).outcome, Outcome::waits);
  EXPECT_EQ(door->canonical(file).outcome, Outcome::waits);
  EXPECT_EQ(door->readLink(file).outcome, Outcome::waits);
  EXPECT_EQ(door->list((share / "dock").string()).outcome, Outcome::waits);
  EXPECT_EQ(door->read(file, 1000).outcome, Outcome::waits);
  EXPECT_FALSE(door->read(file, 1000).absent()) << "not known is not absent";
  EXPECT_EQ(door->readAt(file, 10, 1000).outcome, Outcome::waits);
  EXPECT_EQ(door->attribute((share / "dock").string(), "user.xdg.tags", false).outcome,
            Outcome::waits);
  bool taken = false;
  EXPECT_EQ(door->readInPieces(file, 8, [&taken](std::string_view) { return taken = true; }).outcome,
            Outcome::waits);
  EXPECT_FALSE(taken);
  EXPECT_FALSE(door->waits((folder / "shown").string())) << "the storage beside it answers";

  const InstalledDoor installed(door);
  EXPECT_EQ(IndexPolicy::pathForms(file), std::vector<std::string>{file});
  EXPECT_FALSE(CodeChunker::sourceText(file));
  EXPECT_TRUE(XattrFolderTags().tags(share / "dock").empty());
  EXPECT_FALSE(XattrExtendedAttributes().value(file, "user.xdg.origin.url"));
}

// A share showing a folder with one code file, whose server fails every call on what `failing`
// names with `error` while its flag exists.
struct FailingShare {
  FailingShare(const char* error, std::vector<std::string> failing) {
    fs::create_directories(folder / "shown/dock");
    std::ofstream(folder / "shown/dock/tariffs.py")
        << "def harbor_tariff(tonnage):\n    return 3\n";
    std::ofstream(flag) << "failing\n";
    mounted = platformtest::HungStorage::failingMirror(folder / "nas", folder / "shown", flag,
                                                       error, failing, whyNot);
  }
  const storetest::ScratchFolder folder;
  const fs::path flag = folder / "failing";
  const std::string file = (folder / "nas/dock/tariffs.py").string();
  std::string whyNot;
  std::unique_ptr<platformtest::HungStorage> mounted;
};

// A share whose server answers every call with an error that tells it is gone: the door tells
// the judge, which passes the share over from then on.
TEST(JudgedUserStorage, anErrorThatTellsTheStorageIsGoneIsTheJudges) {
  const FailingShare share("ENOTCONN", {"."});
  if (!share.mounted) GTEST_SKIP() << share.whyNot;
  const auto judge = judgeWithShortPatience();
  const JudgedUserStorage door(judge);

  const auto status = door.status(share.file);
  EXPECT_EQ(status.outcome, Outcome::failed);
  EXPECT_EQ(status.error, ENOTCONN);
  EXPECT_TRUE(judge->waits(share.file));
  EXPECT_EQ(door.read(share.file, 1000).outcome, Outcome::waits);
  fs::remove(share.flag);
}

// A share that answers at its root but cannot read one folder's files: the files are
// unreadable for now, not gone (a crawl keeps their rows), and the storage is not judged.
TEST(JudgedUserStorage, aFileTheStorageCannotReadIsNeitherGoneNorTheJudges) {
  const FailingShare share("EIO", {"dock"});
  if (!share.mounted) GTEST_SKIP() << share.whyNot;
  const auto judge = judgeWithShortPatience();
  const JudgedUserStorage door(judge);

  const auto status = door.status(share.file);
  EXPECT_TRUE(status.absent());
  EXPECT_EQ(status.error, EIO) << "an unreadable file is never taken for a missing one";
  EXPECT_FALSE(judge->waits(share.file));
  fs::remove(share.flag);
  EXPECT_TRUE(door.status(share.file).value);
}

}  // namespace
}  // namespace mivora
