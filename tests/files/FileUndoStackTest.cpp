#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/files/FileOperationError.h"
#include "core/files/FileUndoStack.h"
#include "files/FileOperationsTestSupport.h"

namespace mivora {
namespace {

using filestest::FakeFiles;
using filestest::urlOf;
using namespace std::chrono_literals;

const Date kNoon = dateFromSecondsSince1970(1'700'000'000);

// A move from /from/<name> to /to/<name>, with the item in place at /to in the fake.
MoveRecord movedItem(const FakeFiles& fake, const std::string& name, Date date = kNoon) {
  fake.files->addFolder("/from");
  fake.files->addFile("/to/" + name);
  return MoveRecord{.kind = MoveRecord::Kind::move,
                    .origin = urlOf("/from/" + name),
                    .current = urlOf("/to/" + name),
                    .date = date};
}

// How many single undo steps the stack offers before it has nothing left.
int undoStepsLeft(FileUndoStack& stack) {
  for (int steps = 0;; ++steps) {
    try {
      stack.undoLatest();
    } catch (const FileOperationError& error) {
      if (error.errorDescription() == "Nothing to undo") return steps;
    }
  }
}

TEST(FileUndoStackTest, keepsTheNewestHundredRecordsAndTwentyBatches) {
  const FakeFiles fake;
  FileUndoStack stack(fake.operations());
  for (int i = 0; i <= 100; ++i) stack.record(movedItem(fake, "r" + std::to_string(i)));
  EXPECT_EQ(stack.latest()->current, urlOf("/to/r100"));
  EXPECT_EQ(undoStepsLeft(stack), 100);

  for (int i = 0; i <= 20; ++i) stack.recordBatch({movedItem(fake, "b" + std::to_string(i))});
  int batches = 0;
  while (true) {
    try {
      stack.undoLatestBatch();
      ++batches;
    } catch (const FileOperationError&) {
      break;
    }
  }
  EXPECT_EQ(batches, 20);
  EXPECT_TRUE(fake.files->status("/to/b0", FileMover::Links::notFollowed));  // the dropped batch
}

TEST(FileUndoStackTest, batchIsUndoneInOrderAndLeavesTheRecordList) {
  const FakeFiles fake;
  FileUndoStack stack(fake.operations());
  const std::vector<MoveRecord> batch = {movedItem(fake, "a"), movedItem(fake, "b"),
                                         movedItem(fake, "c")};
  stack.record(movedItem(fake, "earlier"));
  stack.recordBatch(batch);
  EXPECT_EQ(stack.latest(), batch.back());

  EXPECT_EQ(stack.undoLatestBatch(), batch);
  for (const char* name : {"/from/a", "/from/b", "/from/c"})
    EXPECT_TRUE(fake.files->status(name, FileMover::Links::notFollowed)) << name;
  EXPECT_EQ(stack.latest()->current, urlOf("/to/earlier"));
}

TEST(FileUndoStackTest, batchUndoSkipsRecordsThatCannotBePutBack) {
  const FakeFiles fake;
  FileUndoStack stack(fake.operations());
  const MoveRecord gone{.kind = MoveRecord::Kind::trash,
                        .origin = urlOf("/from/gone"),
                        .current = urlOf("/Trash/gone"),
                        .date = kNoon};
  const MoveRecord present = movedItem(fake, "present");
  stack.recordBatch({gone, present});

  EXPECT_EQ(stack.undoLatestBatch(), std::vector<MoveRecord>{present});
  EXPECT_EQ(stack.latest(), gone);
}

TEST(FileUndoStackTest, ignoresRecordsThatMovedNothing) {
  const FakeFiles fake;
  FileUndoStack stack(fake.operations());
  stack.record(MoveRecord{.kind = MoveRecord::Kind::move,
                          .origin = urlOf("/a/x"),
                          .current = urlOf("/a/x"),
                          .date = kNoon});
  EXPECT_FALSE(stack.latest());
  stack.recordBatch({});
  EXPECT_EQ(undoStepsLeft(stack), 0);
}

TEST(FileUndoStackTest, emptyStackHasNothingToUndo) {
  const FakeFiles fake;
  FileUndoStack stack(fake.operations());
  for (const auto& undo : {+[](FileUndoStack& s) { s.undoLatest(); },
                           +[](FileUndoStack& s) { s.undoLatestBatch(); }}) {
    try {
      undo(stack);
      ADD_FAILURE() << "undo of an empty stack succeeded";
    } catch (const FileOperationError& error) {
      EXPECT_EQ(error, FileOperationError::failed("Nothing to undo"));
    }
  }
}

TEST(FileUndoStackTest, latestWithinLooksOnlyAtTheNewestRecord) {
  const FakeFiles fake;
  FileUndoStack stack(fake.operations());
  stack.record(movedItem(fake, "new", kNoon));
  EXPECT_TRUE(stack.latest(/*seconds=*/60, kNoon + 60s));
  EXPECT_FALSE(stack.latest(/*seconds=*/60, kNoon + 61s));
}

TEST(FileUndoStackTest, failedSingleUndoStillTakesTheRecordOff) {
  const FakeFiles fake;
  FileUndoStack stack(fake.operations());
  stack.record(MoveRecord{.kind = MoveRecord::Kind::rename,
                          .origin = urlOf("/a/old"),
                          .current = urlOf("/a/new"),
                          .date = kNoon});
  try {
    stack.undoLatest();
    ADD_FAILURE() << "undo of a vanished item succeeded";
  } catch (const FileOperationError& error) {
    EXPECT_EQ(error, FileOperationError::missing("new"));
  }
  EXPECT_FALSE(stack.latest());
}

TEST(FileUndoStackTest, recordKindsTravelAsText) {
  for (const auto kind : allCases<MoveRecord::Kind>())
    EXPECT_EQ(enumFromString<MoveRecord::Kind>(toString(kind)), kind);
  EXPECT_EQ(toString(MoveRecord::Kind::trash), "trash");
  EXPECT_FALSE(enumFromString<MoveRecord::Kind>("Trash"));
}

}  // namespace
}  // namespace mivora
