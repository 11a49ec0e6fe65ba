#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/files/FileOperationError.h"
#include "files/FileOperationsTestSupport.h"
#include "platform/Eventually.h"
#include "platform/HungStorage.h"
#include "platform/StorageJudge.h"
#include "platform/linux/FreedesktopTrash.h"
#include "platform/linux/JudgedCopy.h"
#include "platform/linux/LinuxFileMover.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using filestest::contentsOf;
using filestest::namesIn;
using storetest::ScratchFolder;
using Outcome = FileMover::Outcome;
using filestest::urlOf;
using namespace std::chrono_literals;

std::shared_ptr<StorageJudge> judgeWithPatience(std::chrono::milliseconds patience) {
  return std::make_shared<StorageJudge>(StorageJudge::Options{.patience = patience});
}

// File operations over the Linux mover and Trash, both through `judge`.
FileOperations operationsJudgedBy(const std::shared_ptr<StorageJudge>& judge) {
  return FileOperations(
      {.files = std::make_shared<LinuxFileMover>(judge),
       .trash = std::make_shared<FreedesktopTrash>([] { return std::vector<fs::path>{}; }, judge),
       .clock = std::make_shared<SystemClock>()});
}

FileOperationError errorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const FileOperationError& error) {
    return error;
  }
  return FileOperationError::failed("no error");
}

FileOperationError notAnswering(const std::string& name) {
  return FileOperationError::failed("Couldn’t reach “" + name +
                                    "”: the storage it’s on isn’t answering");
}

// Bytes no two pieces of which are alike.
std::string variedBytes(std::size_t size) {
  std::mt19937 engine(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(engine());
  return bytes;
}

TEST(LinuxFileMoverTest, neverReplacesWhatIsAtTheDestination) {
  const ScratchFolder scratch;
  const fs::path from = scratch.write("a.txt", "a");
  const fs::path to = scratch.write("b.txt", "b");
  LinuxFileMover mover;

  EXPECT_EQ(mover.rename(from, to), Outcome::destinationExists);
  EXPECT_EQ(mover.copyThenDelete(from, to), Outcome::destinationExists);
  EXPECT_EQ(contentsOf(from), "a");
  EXPECT_EQ(contentsOf(to), "b");
}

TEST(LinuxFileMoverTest, copyThatCannotBeCompletedKeepsTheSourceAndLeavesNoCopy) {
  const ScratchFolder scratch;
  const fs::path folder = scratch.write("project/readme.md", "readme").parent_path();
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  const fs::path destination = scratch.folder("elsewhere") / "project";

  EXPECT_EQ(LinuxFileMover().copyThenDelete(folder, destination), Outcome::failed);
  EXPECT_EQ(contentsOf(folder / "readme.md"), "readme");
  EXPECT_TRUE(namesIn(scratch / "elsewhere").empty());
}

TEST(LinuxFileMoverTest, statusTellsEntriesApartByDeviceAndInode) {
  const ScratchFolder scratch;
  const fs::path file = scratch.write("a.txt", "a");
  fs::create_hard_link(file, scratch / "same.txt");
  fs::create_symlink("a.txt", scratch / "link");
  LinuxFileMover mover;
  const auto links = FileMover::Links::notFollowed;

  EXPECT_TRUE(mover.status(file, links)->sameEntry(*mover.status(scratch / "same.txt", links)));
  EXPECT_FALSE(mover.status(file, links)->sameEntry(*mover.status(scratch / "link", links)));
  EXPECT_TRUE(mover.status(file, links)
                  ->sameEntry(*mover.status(scratch / "link", FileMover::Links::followed)));
  EXPECT_FALSE(mover.status(scratch / "gone", links));
}

// A large file moved off a share that answers every call in 40 ms takes far longer in all than
// the judge's patience: judged by its pieces, it is copied whole, its source deleted, and the
// share is never taken for one that stopped answering.
TEST(LinuxFileMoverTest, aLargeFileMovedOffASlowShareIsJudgedByItsPiecesAndMovedWhole) {
  const ScratchFolder scratch;
  const fs::path shown = scratch.folder("shown");
  const std::string bytes = variedBytes(96 * JudgedCopy::kPieceBytes);
  std::ofstream(shown / "survey.tif", std::ios::binary) << bytes;
  std::string whyNot;
  const auto share = platformtest::HungStorage::slowMirror(scratch / "nas", shown, 40, whyNot);
  if (!share) GTEST_SKIP() << whyNot;
  constexpr auto kPatience = 1500ms;
  const auto judge = judgeWithPatience(kPatience);
  LinuxFileMover mover(judge);
  const fs::path from = scratch / "nas/survey.tif";
  const fs::path to = scratch.folder("local") / "survey.tif";

  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(mover.rename(from, to), Outcome::crossDevice);
  EXPECT_EQ(mover.copyThenDelete(from, to), Outcome::moved);
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_GT(took, kPatience) << "the whole move takes longer than one call may";
  EXPECT_FALSE(judge->anyWaiting());
  EXPECT_TRUE(contentsOf(to) == bytes);
  EXPECT_EQ(namesIn(scratch / "local"), std::vector<std::string>{"survey.tif"});
  EXPECT_TRUE(namesIn(shown).empty());
}

// A share that stops answering once a move's copy reads it: the move is left to the judge, no
// copy stays beside the destination, the source stays; moving, renaming and trashing it again
// pass the share over at once, and the user is told the share does not answer.
TEST(LinuxFileMoverTest, aMoveOffAShareThatStopsAnsweringLeavesTheSourceAndNoCopy) {
  const ScratchFolder scratch;
  const fs::path shown = scratch.folder("shown");
  std::ofstream(shown / "harbor-contract.txt") << "the harbor contract\n";
  const fs::path flag = scratch / "stalled";
  std::ofstream(flag) << "stalled\n";
  std::string whyNot;
  // Looks at names answer; reading and deleting wait.
  const auto share = platformtest::HungStorage::mirror(scratch / "nas", shown, flag, {"."}, whyNot);
  if (!share) GTEST_SKIP() << whyNot;
  struct Answering {
    fs::path flag;
    ~Answering() { fs::remove(flag); }
  } answering{flag};
  const auto judge = judgeWithPatience(300ms);
  const FileOperations operations = operationsJudgedBy(judge);
  const Url item = urlOf(scratch / "nas/harbor-contract.txt");
  const fs::path local = scratch.folder("local");
  ASSERT_TRUE(LinuxFileMover(judge).status(item.filePath(), FileMover::Links::notFollowed))
      << "the share answers looks at names: the copy's read is what waits";

  EXPECT_EQ(errorOf([&] { operations.move(item, urlOf(local)); }),
            notAnswering("harbor-contract.txt"));
  EXPECT_TRUE(judge->waits(item.filePath()));
  EXPECT_TRUE(namesIn(local).empty()) << "no copy is left beside the destination";
  EXPECT_EQ(errorOf([&] { operations.move(item, urlOf(local)); }),
            notAnswering("harbor-contract.txt"));
  EXPECT_EQ(errorOf([&] { operations.rename(item, "contract.txt"); }),
            notAnswering("harbor-contract.txt"));
  EXPECT_EQ(errorOf([&] { operations.trash(item); }), notAnswering("harbor-contract.txt"));
  EXPECT_EQ(contentsOf(shown / "harbor-contract.txt"), "the harbor contract\n");
  // A file moved off the share before is not put back onto it, nor taken for gone.
  const fs::path movedOff = scratch.write("local/ledger.txt", "ledger");
  const MoveRecord record{.kind = MoveRecord::Kind::move,
                          .origin = urlOf(scratch / "nas/ledger.txt"),
                          .current = urlOf(movedOff)};
  EXPECT_EQ(errorOf([&] { operations.undo(record); }), notAnswering("nas"));
  EXPECT_EQ(contentsOf(movedOff), "ledger");
}

// A program writes into a folder while it is moved off a share: once the move has listed the
// folder and copied its first file, a file and a folder are added to it and the copied file
// grows. The move deletes only what it copied, as it was copied: what is new or changed stays
// where it was, and the move says so.
TEST(LinuxFileMoverTest, aFolderMovedWhileAProgramWritesIntoItKeepsWhatWasWrittenMeanwhile) {
  const ScratchFolder scratch;
  const fs::path shown = scratch.folder("shown");
  scratch.write("shown/project/a-plan.txt", "first plan\n");
  scratch.write("shown/project/m-notes/notes.txt", "notes\n");
  scratch.write("shown/project/z-todo.txt", "todo\n");
  const fs::path local = scratch.folder("local");
  const fs::path copying = scratch / "copying";
  std::string whyNot;
  // The share lists names in byte order and keeps nothing cached; its listing of m-notes,
  // which comes after a-plan.txt was copied, makes the flag and waits while it is there.
  const auto share = platformtest::HungStorage::mountProgram(
      MIVORA_HUNG_STORAGE_PATH, scratch / "nas",
      {"--mirror", shown.string(), "--while", copying.string(), "--stall-at", "project/m-notes",
       "--slow", "1", "project/m-notes"},
      whyNot);
  if (!share) GTEST_SKIP() << whyNot;
  const FileOperations operations = operationsJudgedBy(judgeWithPatience(60s));

  auto moving = std::async(std::launch::async, [&] {
    return operations.move(urlOf(scratch / "nas/project"), urlOf(local));
  });
  struct GoesOn {
    fs::path flag;
    ~GoesOn() { fs::remove(flag); }
  } goesOn{copying};
  ASSERT_TRUE(platformtest::eventually([&] { return fs::exists(copying); }))
      << "the move lists the folder";
  scratch.write("shown/project/b-written.txt", "written during the move\n");
  scratch.write("shown/project/c-made/inside.txt", "inside\n");
  std::ofstream(shown / "project/a-plan.txt", std::ios::app) << "second plan\n";
  fs::remove(copying);
  const MoveRecord record = moving.get();

  EXPECT_TRUE(record.partial);
  EXPECT_EQ(record.current, urlOf(local / "project"));
  EXPECT_EQ(namesIn(local / "project"),
            (std::vector<std::string>{"a-plan.txt", "m-notes", "z-todo.txt"}));
  EXPECT_EQ(contentsOf(local / "project/a-plan.txt"), "first plan\n");
  EXPECT_EQ(contentsOf(local / "project/m-notes/notes.txt"), "notes\n");
  EXPECT_EQ(namesIn(shown / "project"),
            (std::vector<std::string>{"a-plan.txt", "b-written.txt", "c-made"}))
      << "what was written during the move stays; what was copied as it was is gone";
  EXPECT_EQ(contentsOf(shown / "project/a-plan.txt"), "first plan\nsecond plan\n");
  EXPECT_EQ(contentsOf(shown / "project/c-made/inside.txt"), "inside\n");
  EXPECT_EQ(FileOperations::partlyMovedMessage(record),
            "Moved “project” to “local”, but what was added to it or changed in it during the "
            "move is still in its old place");
}

// A share whose server has gone (a dropped sshfs answers ENOTCONN): its file is not taken for
// gone, the judge is told, and nothing is touched.
TEST(LinuxFileMoverTest, aFileOnAShareWhoseServerHasGoneIsNotTakenForGone) {
  const ScratchFolder scratch;
  const fs::path shown = scratch.folder("shown");
  std::ofstream(shown / "ledger.ods") << "ledger";
  const fs::path flag = scratch / "gone";
  std::ofstream(flag) << "gone\n";
  std::string whyNot;
  const auto share = platformtest::HungStorage::failingMirror(scratch / "nas", shown, flag,
                                                              "ENOTCONN", {"."}, whyNot);
  if (!share) GTEST_SKIP() << whyNot;
  const auto judge = judgeWithPatience(300ms);
  const Url item = urlOf(scratch / "nas/ledger.ods");

  EXPECT_EQ(errorOf([&] { operationsJudgedBy(judge).trash(item); }), notAnswering("ledger.ods"));
  EXPECT_TRUE(judge->waits(item.filePath()));
  EXPECT_EQ(namesIn(shown), std::vector<std::string>{"ledger.ods"});
}

}  // namespace
}  // namespace mivora
