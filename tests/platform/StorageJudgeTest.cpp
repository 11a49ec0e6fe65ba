#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/Eventually.h"
#include "platform/StorageJudge.h"
#include "store/ScratchFolder.h"

// Work on what may lie on storage that stopped answering is left waiting once it makes no
// progress, and the mount it concerns is passed over until that work returns; work that keeps
// running (a slow disk, a busy machine) is waited for.
namespace mivora {
namespace {

using namespace std::chrono_literals;
using Answer = StorageJudge::Answer;

TEST(StorageJudge, workThatMakesNoProgressIsLeftWaitingAndItsMountPassedOverUntilItReturns) {
  const storetest::ScratchFolder folder;
  const std::string path = (folder.path() / "report.pdf").string();
  StorageJudge judge(StorageJudge::Options{.patience = 200ms});
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // Asleep in the kernel, gaining no processor time, as a read from a mount gone away.
  const auto stalled = [reading = ends[0]] {
    char byte = 0;
    (void)::read(reading, &byte, 1);
    ::close(reading);
  };
  EXPECT_EQ(judge.attempt(path, stalled), Answer::waits);
  EXPECT_TRUE(judge.waits(path));
  EXPECT_FALSE(judge.waits("/proc/self/status")) << "another mount still answers";
  EXPECT_EQ(judge.waiting().size(), 1u);
  auto ran = std::make_shared<bool>(false);
  EXPECT_EQ(judge.attempt(path, [ran] { *ran = true; }), Answer::waits);
  EXPECT_FALSE(*ran) << "passed over without a wait of its own";
  EXPECT_FALSE(judge.takeAnswered());

  ASSERT_EQ(::write(ends[1], "x", 1), 1);  // the storage answers
  ::close(ends[1]);
  ASSERT_TRUE(platformtest::eventually([&] { return judge.takeAnswered(); }));
  EXPECT_FALSE(judge.waits(path));
  EXPECT_EQ(judge.attempt(path, [ran] { *ran = true; }), Answer::answered);
  EXPECT_TRUE(*ran);
}

TEST(StorageJudge, workThatKeepsRunningIsWaitedFor) {
  const storetest::ScratchFolder folder;
  StorageJudge judge(StorageJudge::Options{.patience = 100ms});
  const auto busy = [] {
    const auto end = std::chrono::steady_clock::now() + 500ms;
    while (std::chrono::steady_clock::now() < end) {
    }
  };
  EXPECT_EQ(judge.attempt(folder.path().string(), busy), Answer::answered);
  EXPECT_FALSE(judge.anyWaiting());
}

}  // namespace
}  // namespace mivora
