#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/files/FileOperations.h"
#include "files/FileOperationsTestSupport.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using filestest::contentsOf;
using filestest::FakeFiles;
using filestest::homeTrash;
using filestest::namesIn;
using filestest::realFileOperations;
using filestest::urlOf;
using storetest::ScratchFolder;

FileOperationError errorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const FileOperationError& error) {
    return error;
  }
  ADD_FAILURE() << "the operation did not fail";
  return FileOperationError::failed("");
}

struct UniqueNameCase {
  const char* name;
  std::string wanted;
  std::vector<std::string> taken;  // a trailing "/" makes a folder
  std::string expected;
};

TEST(FileOperationsTest, uniqueUrlTakesTheFirstFreeNumberedName) {
  const std::vector<UniqueNameCase> cases = {
      {"freeNameUnchanged", "free.pdf", {}, "free.pdf"},
      {"fileSkipsTakenNumbers", "report.pdf", {"report.pdf", "report 2.pdf"}, "report 3.pdf"},
      {"folderWithoutExtension", "Notes", {"Notes/"}, "Notes 2"},
      {"hiddenNameIsNoExtension", ".profile", {".profile"}, ".profile 2"},
      {"onlyTheLastExtension", "archive.tar.gz", {"archive.tar.gz"}, "archive.tar 2.gz"},
  };
  const FileOperations operations = realFileOperations();
  for (const UniqueNameCase& row : cases) {
    SCOPED_TRACE(row.name);
    const ScratchFolder scratch;
    for (const std::string& name : row.taken) {
      if (name.ends_with('/')) {
        scratch.folder(name);
      } else {
        scratch.write(name, "x");
      }
    }
    EXPECT_EQ(operations.uniqueUrl(urlOf(scratch / row.wanted)),
              urlOf(scratch / row.expected));
  }
}

TEST(FileOperationsTest, movingIntoAFolderThatHasTheNameLandsUnderTheNextFreeName) {
  const FileOperations operations = realFileOperations();
  const ScratchFolder scratch;
  const fs::path item = scratch.write("inbox/report.pdf", "mine");
  scratch.write("archive/report.pdf", "older");
  scratch.write("archive/report 2.pdf", "oldest");

  const MoveRecord record = operations.move(urlOf(item), urlOf(scratch / "archive"));

  EXPECT_EQ(record.kind, MoveRecord::Kind::move);
  EXPECT_EQ(record.current, urlOf(scratch / "archive/report 3.pdf"));
  EXPECT_EQ(record.undoTitle(), "Move “report 3.pdf” Back");
  EXPECT_EQ(contentsOf(scratch / "archive/report 3.pdf"), "mine");
  EXPECT_EQ(contentsOf(scratch / "archive/report.pdf"), "older");

  EXPECT_EQ(operations.undo(record), urlOf(item));
  EXPECT_EQ(contentsOf(item), "mine");
}

TEST(FileOperationsTest, renameRefusesNamesThatCannotBeUsed) {
  const FileOperations operations = realFileOperations();
  const ScratchFolder scratch;
  const fs::path item = scratch.write("draft.txt", "draft");
  scratch.write("other.txt", "other");
  const auto invalid = FileOperationError::invalidName;
  const struct {
    const char* name;
    std::string newName;
    FileOperationError expected;
  } cases[] = {
      {"blanksOnly", " \t\n ", invalid("A name can’t be empty")},
      {"slash", "a/b.txt", invalid("A name can’t contain “/” or “:”")},
      {"colon", "a:b.txt", invalid("A name can’t contain “/” or “:”")},
      {"dot", ".", invalid("A name can’t contain “/” or “:”")},
      {"dotDot", " .. ", invalid("A name can’t contain “/” or “:”")},
      {"nulCharacter", std::string("a\0b", 3), invalid("A name can’t contain “/” or “:”")},
      {"anotherItemsName", "other.txt", invalid("“other.txt” already exists here")},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(errorOf([&] { operations.rename(urlOf(item), row.newName); }), row.expected);
  }
  EXPECT_EQ(namesIn(scratch.path()), (std::vector<std::string>{"draft.txt", "other.txt"}));
  EXPECT_EQ(contentsOf(scratch / "other.txt"), "other");

  const FileOperationError gone =
      errorOf([&] { operations.rename(urlOf(scratch / "gone.txt"), "new.txt"); });
  EXPECT_EQ(gone, FileOperationError::missing("gone.txt"));
  EXPECT_EQ(gone.errorDescription(), "gone.txt no longer exists");
}

TEST(FileOperationsTest, caseOnlyRenameTrimsTheNameAndUndoesBack) {
  const FileOperations operations = realFileOperations();
  const ScratchFolder scratch;
  const fs::path item = scratch.write("notes.txt", "notes");

  const MoveRecord record = operations.rename(urlOf(item), "  Notes.txt \n");

  EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{"Notes.txt"});
  EXPECT_EQ(record.undoTitle(), "Undo Rename (“Notes.txt” → “notes.txt”)");
  EXPECT_EQ(operations.undo(record), urlOf(item));
  EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{"notes.txt"});
}

TEST(FileOperationsTest, caseOnlyRenameNeverReplacesADifferentFile) {
  const FileOperations operations = realFileOperations();
  const ScratchFolder scratch;
  const fs::path item = scratch.write("notes.txt", "mine");
  scratch.write("Notes.txt", "someone else's");

  EXPECT_EQ(errorOf([&] { operations.rename(urlOf(item), "Notes.txt"); }),
            FileOperationError::invalidName("“Notes.txt” already exists here"));
  EXPECT_EQ(contentsOf(item), "mine");
  EXPECT_EQ(contentsOf(scratch / "Notes.txt"), "someone else's");
}

TEST(FileOperationsTest, caseOnlyRenameWhereCaseIsIgnoredRenamesTheItemItselfAndBack) {
  const FakeFiles fake(/*ignoresCase=*/true);
  const FileOperations operations = fake.operations();
  fake.files->addFile("/docs/notes.txt");

  const MoveRecord record = operations.rename(urlOf("/docs/notes.txt"), "Notes.txt");
  EXPECT_EQ(fake.files->entries(),
            (std::vector<std::string>{"/", "/Trash", "/docs", "/docs/Notes.txt"}));

  // The old name answers to the item itself: undo renames it back instead of "notes 2.txt".
  EXPECT_EQ(operations.undo(record), urlOf("/docs/notes.txt"));
  EXPECT_EQ(fake.files->entries(),
            (std::vector<std::string>{"/", "/Trash", "/docs", "/docs/notes.txt"}));
}

TEST(FileOperationsTest, failedSecondStepOfATwoStepRenamePutsTheItemBack) {
  const FakeFiles fake(/*ignoresCase=*/true);
  const FileOperations operations = fake.operations();
  fake.files->addFile("/docs/notes.txt");
  fake.files->refuseRenamesTo("/docs/Notes.txt");

  EXPECT_EQ(errorOf([&] { operations.rename(urlOf("/docs/notes.txt"), "Notes.txt"); }),
            FileOperationError::failed("Couldn’t rename “notes.txt”"));
  EXPECT_EQ(fake.files->entries(),
            (std::vector<std::string>{"/", "/Trash", "/docs", "/docs/notes.txt"}));
}

TEST(FileOperationsTest, trashAndUndoRoundTripLeavesNoTrashInfo) {
  const FileOperations operations = realFileOperations();
  const ScratchFolder scratch;
  const fs::path item = scratch.write("field notes.txt", "keep me");

  const MoveRecord record = operations.trash(urlOf(item));

  EXPECT_EQ(record.kind, MoveRecord::Kind::trash);
  EXPECT_EQ(record.undoTitle(), "Put Back “field notes.txt”");
  const fs::path trashed = record.current.filePath();
  EXPECT_EQ(trashed.parent_path(), homeTrash() / "files");
  EXPECT_FALSE(fs::exists(item));
  const fs::path info = homeTrash() / "info" / (trashed.filename().string() + ".trashinfo");
  EXPECT_NE(contentsOf(info).find("\nPath=" + scratch.path().string() + "/field%20notes.txt\n"),
            std::string::npos);

  EXPECT_EQ(operations.undo(record), urlOf(item));
  EXPECT_EQ(contentsOf(item), "keep me");
  EXPECT_FALSE(fs::exists(trashed));
  EXPECT_FALSE(fs::exists(info));
}

TEST(FileOperationsTest, trashReportsAnItemThatIsGoneOrRefused) {
  const ScratchFolder scratch;
  EXPECT_EQ(errorOf([&] { realFileOperations().trash(urlOf(scratch / "gone.pdf")); }),
            FileOperationError::missing("gone.pdf"));

  const FakeFiles fake;
  fake.files->addFile("/docs/a.txt");
  fake.trash->refuseAll();
  EXPECT_EQ(errorOf([&] { fake.operations().trash(urlOf("/docs/a.txt")); }),
            FileOperationError::failed("Couldn’t move “a.txt” to the Trash"));
}

TEST(FileOperationsTest, undoAfterTheTrashWasEmptiedReportsTheNameInTheTrash) {
  const FileOperations operations = realFileOperations();
  const ScratchFolder scratch;
  const MoveRecord record = operations.trash(urlOf(scratch.write("old.log", "x")));
  fs::remove(record.current.filePath());

  EXPECT_EQ(errorOf([&] { operations.undo(record); }),
            FileOperationError::missing(record.current.lastPathComponent()));
}

TEST(FileOperationsTest, moveRefusesImpossibleDestinationsAndIgnoresItsOwnFolder) {
  const FileOperations operations = realFileOperations();
  const ScratchFolder scratch;
  const fs::path project = scratch.folder("project");
  const fs::path inner = scratch.folder("project/src/inner");
  const fs::path file = scratch.write("project/readme.md", "readme");

  EXPECT_EQ(errorOf([&] { operations.move(urlOf(project), urlOf(inner)); }),
            FileOperationError::failed("Can’t move a folder into itself"));
  EXPECT_EQ(errorOf([&] { operations.move(urlOf(project), urlOf(project)); }),
            FileOperationError::failed("Can’t move a folder into itself"));
  EXPECT_EQ(errorOf([&] { operations.move(urlOf(project), urlOf(file)); }),
            FileOperationError::failed("“readme.md” isn’t a folder"));

  const MoveRecord stay = operations.move(urlOf(file), urlOf(project));
  EXPECT_EQ(stay.origin, stay.current);
  EXPECT_EQ(contentsOf(file), "readme");
}

TEST(FileOperationsTest, undoAfterAnotherFileTookTheOldNameRestoresBesideIt) {
  const FileOperations operations = realFileOperations();
  const ScratchFolder scratch;
  const fs::path item = scratch.write("in/a.txt", "moved");
  const MoveRecord record = operations.move(urlOf(item), urlOf(scratch.folder("out")));
  scratch.write("in/a.txt", "newcomer");

  EXPECT_EQ(operations.undo(record), urlOf(scratch / "in/a 2.txt"));
  EXPECT_EQ(contentsOf(scratch / "in/a 2.txt"), "moved");
  EXPECT_EQ(contentsOf(item), "newcomer");
}

// A writable folder on another file system than the test's home, or nothing.
std::optional<fs::path> folderOnAnotherDevice() {
  struct stat home {};
  struct stat shm {};
  if (::stat(paths::home().c_str(), &home) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      home.st_dev == shm.st_dev)
    return std::nullopt;
  std::string pattern = "/dev/shm/mivora-move-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return fs::path(pattern);
}

TEST(FileOperationsTest, moveAcrossDevicesCopiesThenDeletesAndUndoesBack) {
  const FileOperations operations = realFileOperations();
  const auto elsewhere = folderOnAnotherDevice();
  if (!elsewhere) GTEST_SKIP() << "no writable tmpfs at /dev/shm on another device than the home";
  const ScratchFolder scratch;
  const fs::path folder =
      scratch.write("album/2024/photo.jpg", "pixels").parent_path().parent_path();
  fs::create_symlink("2024/photo.jpg", folder / "latest");

  const MoveRecord record = operations.move(urlOf(folder), urlOf(*elsewhere));

  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_EQ(namesIn(*elsewhere), std::vector<std::string>{"album"});  // no temporary copy left
  EXPECT_EQ(contentsOf(*elsewhere / "album/latest"), "pixels");
  EXPECT_TRUE(fs::is_symlink(*elsewhere / "album/latest"));

  EXPECT_EQ(operations.undo(record), urlOf(folder));
  EXPECT_EQ(contentsOf(folder / "2024/photo.jpg"), "pixels");
  EXPECT_TRUE(namesIn(*elsewhere).empty());
  fs::remove_all(*elsewhere);
}

TEST(FileOperationsTest, moveAcrossDevicesGoesThroughACopyWhereRenamingCannot) {
  const FakeFiles fake;
  const FileOperations operations = fake.operations();
  fake.files->mount("/media/usb", 2);
  fake.files->addFolder("/media/usb");
  fake.files->addFile("/home/u/a.txt");

  const MoveRecord record = operations.move(urlOf("/home/u/a.txt"), urlOf("/media/usb"));
  EXPECT_EQ(record.current, urlOf("/media/usb/a.txt"));
  EXPECT_EQ(fake.files->copiesMade(), 1);

  EXPECT_EQ(operations.undo(record), urlOf("/home/u/a.txt"));
  EXPECT_EQ(fake.files->copiesMade(), 2);
  EXPECT_FALSE(fake.files->status("/media/usb/a.txt", FileMover::Links::notFollowed));
}

// A folder moved to another device while a program writes into it: what was written stays in
// the old place, the move says it went in part, and undoing it brings back what moved, beside
// what stayed.
TEST(FileOperationsTest, aMoveThatLeftWhatWasWrittenMeanwhileSaysSoAndUndoesWhatMoved) {
  const FakeFiles fake;
  const FileOperations operations = fake.operations();
  fake.files->mount("/media/usb", 2);
  fake.files->addFolder("/media/usb");
  fake.files->addFile("/home/u/project/plan.txt");
  fake.files->writeDuringCopy("/home/u/project/written.txt");

  const MoveRecord record = operations.move(urlOf("/home/u/project"), urlOf("/media/usb"));
  EXPECT_TRUE(record.partial);
  EXPECT_EQ(record.current, urlOf("/media/usb/project"));
  EXPECT_EQ(FileOperations::partlyMovedMessage(record),
            "Moved “project” to “usb”, but what was added to it or changed in it during the "
            "move is still in its old place");
  const auto links = FileMover::Links::notFollowed;
  EXPECT_TRUE(fake.files->status("/media/usb/project/plan.txt", links));
  EXPECT_TRUE(fake.files->status("/home/u/project/written.txt", links));
  EXPECT_FALSE(fake.files->status("/home/u/project/plan.txt", links));

  EXPECT_EQ(operations.undo(record), urlOf("/home/u/project 2"));
  EXPECT_TRUE(fake.files->status("/home/u/project 2/plan.txt", links));
  EXPECT_TRUE(fake.files->status("/home/u/project/written.txt", links));
  EXPECT_FALSE(fake.files->status("/media/usb/project", links));
}

// An item, or the folder it goes to, on a share that stopped answering: the user is told the
// share does not answer, never that the item is gone, and nothing moves.
TEST(FileOperationsTest, anItemOnStorageThatStoppedAnsweringIsNotTakenForGone) {
  const FakeFiles fake;
  const FileOperations operations = fake.operations();
  fake.files->addFile("/home/u/nas/harbor-contract.txt");
  fake.files->addFile("/home/u/notes.txt");
  fake.files->addFolder("/home/u/nas/Archive");
  fake.files->stopAnswering("/home/u/nas");
  const Url onShare = urlOf("/home/u/nas/harbor-contract.txt");
  const FileOperationError shareItem = FileOperationError::failed(
      "Couldn’t reach “harbor-contract.txt”: the storage it’s on isn’t answering");

  EXPECT_EQ(errorOf([&] { operations.trash(onShare); }), shareItem);
  EXPECT_EQ(errorOf([&] { operations.rename(onShare, "contract.txt"); }), shareItem);
  EXPECT_EQ(errorOf([&] { operations.rename(onShare, "Harbor-Contract.txt"); }), shareItem);
  EXPECT_EQ(errorOf([&] { operations.move(onShare, urlOf("/home/u")); }), shareItem);
  const Url local = urlOf("/home/u/notes.txt");
  EXPECT_EQ(errorOf([&] { operations.move(local, urlOf("/home/u/nas/Archive")); }),
            FileOperationError::failed(
                "Couldn’t reach “Archive”: the storage it’s on isn’t answering"));
  const MoveRecord movedOff{.kind = MoveRecord::Kind::move,
                            .origin = urlOf("/home/u/nas/old.txt"),
                            .current = local};
  EXPECT_EQ(errorOf([&] { operations.undo(movedOff); }),
            FileOperationError::failed(
                "Couldn’t reach “nas”: the storage it’s on isn’t answering"));
  EXPECT_EQ(fake.files->entries(),
            (std::vector<std::string>{"/", "/Trash", "/home", "/home/u", "/home/u/nas",
                                      "/home/u/nas/Archive", "/home/u/nas/harbor-contract.txt",
                                      "/home/u/notes.txt"}));
}

}  // namespace
}  // namespace mivora
