#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Eventually.h"
#include "platform/HungStorage.h"
#include "platform/StorageJudge.h"
#include "platform/linux/StorageWorkers.h"
#include "runtime/FailureLines.h"
#include "store/ScratchFolder.h"

// Work on what may lie on storage that stopped answering is left waiting once it makes no
// progress, and the mount it concerns is passed over until that work returns; work that keeps
// running (a slow disk, a busy machine) is waited for. The work runs on a few threads kept for
// it; storage is looked at again by a helper process, so a look stuck on it never holds the
// program; storage that fails is judged as storage that does not answer.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Answer = StorageJudge::Answer;

// The threads of this process, and its open descriptors.
std::size_t threadCount() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}
std::size_t descriptorCount() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// The helper processes of this process looking at `path`.
std::vector<pid_t> looksAt(const std::string& path) {
  std::vector<pid_t> helpers;
  for (const fs::directory_entry& process : fs::directory_iterator("/proc")) {
    const std::string name = process.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(process.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent != ::getpid()) continue;
    std::ifstream command(process.path() / "cmdline");
    const std::string words((std::istreambuf_iterator<char>(command)), {});
    if (words.find(StorageJudge::kLookProgramName) != std::string::npos &&
        words.find(path) != std::string::npos)
      helpers.push_back(std::stoi(name));
  }
  return helpers;
}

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

// Storage is judged by a call, not by the whole work: work whose calls each wait in the kernel
// for a while (a share over a slow link) is waited for as long as its calls return, however
// much longer than the patience it takes; one call that does not return is judged at once.
TEST(StorageJudge, workWhoseCallsEachAnswerSlowlyIsWaitedForWhole) {
  const storetest::ScratchFolder folder;
  const std::string path = folder.path().string();
  StorageJudge judge(StorageJudge::Options{.patience = 200ms, .longestWait = 400ms});
  auto calls = std::make_shared<std::atomic<int>>(0);
  const auto slowCalls = [calls] {
    for (int call = 0; call < 40; ++call) {  // 40 calls of 50 ms: ten times the patience
      std::this_thread::sleep_for(50ms);
      StorageJudge::callAnswered();
      ++*calls;
    }
  };
  EXPECT_EQ(judge.attempt(path, slowCalls), Answer::answered);
  EXPECT_EQ(*calls, 40);
  EXPECT_FALSE(judge.anyWaiting());

  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const auto callsThenOneStalls = [reading = ends[0]] {
    for (int call = 0; call < 10; ++call) {
      std::this_thread::sleep_for(50ms);
      StorageJudge::callAnswered();
    }
    char byte = 0;
    (void)::read(reading, &byte, 1);
    ::close(reading);
  };
  EXPECT_EQ(judge.attempt(path, callsThenOneStalls), Answer::waits);
  EXPECT_TRUE(judge.waits(path));
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  ::close(ends[1]);
  ASSERT_TRUE(platformtest::eventually([&] { return judge.takeAnswered(); }));
}

// Work on one storage that asks for a file of another (a local folder's listing that looks at
// a link's target on a share): the share that does not answer is judged, not the storage of the
// work around it, which goes on.
TEST(StorageJudge, anAttemptOnOtherStorageWithinWorkIsJudgedOnItsOwn) {
  const storetest::ScratchFolder folder;
  const fs::path mount = folder.path() / "share";
  const fs::path shown = folder.path() / "shown";
  fs::create_directories(shown);
  std::string whyNot;
  const auto storage =
      platformtest::HungStorage::mirror(mount, shown, folder.path() / "never", {"."}, whyNot);
  if (!storage) GTEST_SKIP() << whyNot;
  StorageJudge judge(StorageJudge::Options{.patience = 200ms});
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const std::string onShare = (mount / "report.txt").string();
  std::optional<Answer> inner;
  const auto listing = [&judge, &inner, &onShare, reading = ends[0]] {
    inner = judge.attempt(onShare, [reading] {
      char byte = 0;
      (void)::read(reading, &byte, 1);  // the share's server went away
    });
  };
  EXPECT_EQ(judge.attempt(folder.path().string(), listing), Answer::answered);
  EXPECT_EQ(inner, Answer::waits);
  EXPECT_TRUE(judge.waits(onShare));
  EXPECT_FALSE(judge.waits(folder.path().string())) << "the storage around it answered";
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  ::close(ends[1]);
  ASSERT_TRUE(platformtest::eventually([&] { return judge.takeAnswered(); }));
  ::close(ends[0]);
}

// A link in the home onto a share is judged as the share it leads to, not as the home (the
// storage of the program's own state, never judged): once a call on it was left waiting, every
// later call on the share, through the link or not, is passed over at once, and none leaves a
// thread or a descriptor behind.
TEST(StorageJudge, aLinkOntoAShareIsJudgedAsTheShare) {
  const storetest::ScratchFolder folder;
  const fs::path home = folder.path() / "home";
  const fs::path mount = folder.path() / "share";
  const fs::path shown = folder.path() / "shown";
  const fs::path flag = folder.path() / "stalled";
  fs::create_directories(shown / "reports");
  fs::create_directories(home);
  for (const char* name : {"reports/a.txt", "reports/b.txt", "c.txt"})
    std::ofstream(shown / name) << "the harbour report\n";
  std::ofstream(flag) << "stalled\n";
  std::string whyNot;
  const auto storage = platformtest::HungStorage::mirror(mount, shown, flag, {"."}, whyNot);
  if (!storage) GTEST_SKIP() << whyNot;
  struct Answering {
    fs::path flag;
    ~Answering() { fs::remove(flag); }
  } answering{flag};
  fs::create_directory_symlink(mount, home / "nas");
  StorageJudge judge(StorageJudge::Options{.patience = 200ms, .ownStateFolder = home.string()});
  const auto reading = [](const std::string& path) {
    return [path] {
      const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      char byte = 0;
      if (file >= 0) (void)::read(file, &byte, 1);  // the share stopped answering
      if (file >= 0) ::close(file);
    };
  };
  const std::string first = (home / "nas/reports/a.txt").string();
  EXPECT_EQ(judge.attempt(first, reading(first)), Answer::waits);
  const std::size_t threads = threadCount();
  const std::size_t descriptors = descriptorCount();
  EXPECT_TRUE(judge.waits(first)) << "judged as the storage of the link, the home";
  EXPECT_TRUE(judge.waits((mount / "c.txt").string()));
  EXPECT_FALSE(judge.waits((home / "notes.txt").string())) << "the home is not judged";
  auto ran = std::make_shared<std::atomic<int>>(0);
  for (int call = 0; call < 8; ++call) {
    for (const char* name : {"nas/reports/a.txt", "nas/reports/b.txt", "nas/c.txt"}) {
      const std::string path = (home / name).string();
      EXPECT_EQ(judge.attempt(path,
                              [ran, work = reading(path)] {
                                ++*ran;
                                work();
                              }),
                Answer::waits);
    }
  }
  EXPECT_EQ(ran->load(), 0) << "a call on the share through the link was tried again";
  EXPECT_LE(threadCount(), threads);
  EXPECT_LE(descriptorCount(), descriptors);
  auto local = std::make_shared<bool>(false);
  EXPECT_EQ(judge.attempt((home / "notes.txt").string(), [local] { *local = true; }),
            Answer::answered);
  EXPECT_TRUE(*local);
}

TEST(StorageJudge, attemptsOneAfterAnotherShareAThreadAndOneLeftWaitingIsReplaced) {
  const storetest::ScratchFolder folder;
  const std::string path = folder.path().string();
  StorageJudge judge(StorageJudge::Options{.patience = 200ms});
  std::mutex mutex;
  std::set<pid_t> threads;
  const auto recordThread = [&] {
    std::lock_guard lock(mutex);
    threads.insert(::gettid());
  };
  for (int attempt = 0; attempt < 500; ++attempt)
    ASSERT_EQ(judge.attempt(path, recordThread), Answer::answered);
  EXPECT_LE(threads.size(), 2u) << "a thread per attempt";

  // A worker left waiting is replaced; the others still answer.
  const storetest::ScratchFolder other;
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  pid_t stuckThread = 0;
  const auto stalled = [reading = ends[0], &stuckThread, &mutex] {
    {
      std::lock_guard lock(mutex);
      stuckThread = ::gettid();
    }
    char byte = 0;
    (void)::read(reading, &byte, 1);
    ::close(reading);
  };
  const std::string elsewhere = "/proc/self/status";  // on another mount than the scratch
  EXPECT_EQ(judge.attempt(path, stalled), Answer::waits);
  threads.clear();
  for (int attempt = 0; attempt < 50; ++attempt)
    ASSERT_EQ(judge.attempt(elsewhere, recordThread), Answer::answered);
  {
    std::lock_guard lock(mutex);
    EXPECT_FALSE(threads.contains(stuckThread));
    EXPECT_LE(threads.size(), 2u);
  }
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  ::close(ends[1]);
  ASSERT_TRUE(platformtest::eventually([&] { return judge.takeAnswered(); }));
}

// Calls left waiting on storage that is never judged (the program's own) hold at most the
// threads kept for the judge's work: work beyond them is passed over, not run, a path left
// waiting is not tried again while its call has not returned, and the judge answers again once
// they return.
TEST(StorageJudge, workBeyondItsThreadsIsPassedOver) {
  const storetest::ScratchFolder folder;
  const std::string path = folder.path().string();
  StorageJudge judge(StorageJudge::Options{.patience = 50ms, .ownStateFolder = path});
  const std::size_t threads = threadCount();
  auto ran = std::make_shared<std::atomic<int>>(0);
  std::vector<int> writing;
  constexpr int kCalls = static_cast<int>(StorageWorkers::kMostThreads) + 8;
  for (int call = 0; call < kCalls; ++call) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    writing.push_back(ends[1]);
    const std::string file = (folder.path() / ("note-" + std::to_string(call))).string();
    EXPECT_EQ(judge.attempt(file,
                            [ran, reading = ends[0]] {
                              ++*ran;
                              char byte = 0;
                              (void)::read(reading, &byte, 1);  // a call that stopped
                              ::close(reading);
                            }),
              Answer::waits);
    if (call == 0) {
      EXPECT_EQ(judge.attempt(file, [ran] { ++*ran; }), Answer::waits);
      EXPECT_EQ(ran->load(), 1) << "a path left waiting was tried again";
    }
  }
  EXPECT_LE(ran->load(), static_cast<int>(StorageWorkers::kMostThreads));
  EXPECT_LE(threadCount(), threads + StorageWorkers::kMostThreads + 1);
  EXPECT_FALSE(judge.waits(path)) << "the storage is not to blame";
  for (const int end : writing) {
    (void)::write(end, "x", 1);
    ::close(end);
  }
  ASSERT_TRUE(platformtest::eventually([&] {
    return judge.attempt(path, [] {}) == Answer::answered;
  }));
}

// A call left waiting that returns while a helper looks at its storage has the helper look again
// at once, and the storage failing again starts no other look: one look per storage, however
// often it fails and answers.
TEST(StorageJudge, aStorageThatFailsAndAnswersAgainAndAgainHasOneLook) {
  const storetest::ScratchFolder folder;
  const std::string path = (folder.path() / "share").string();
  fs::create_directories(path);
  StorageJudge judge(StorageJudge::Options{.patience = 50ms, .lookAgain = 24h});
  std::optional<std::size_t> threads;
  for (int cycle = 0; cycle < 5; ++cycle) {
    SCOPED_TRACE(cycle);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    // A call that fails is told while another stops.
    EXPECT_EQ(judge.attempt(path,
                            [&judge, path, reading = ends[0]] {
                              judge.noteFailed(path, EIO);
                              char byte = 0;
                              (void)::read(reading, &byte, 1);
                              ::close(reading);
                            }),
              Answer::waits);
    EXPECT_TRUE(judge.waits(path));
    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    ::close(ends[1]);
    ASSERT_TRUE(platformtest::eventually([&] { return !judge.waits(path); }, 5s))
        << "a call that returned is not looked at";
    if (!threads) threads = threadCount();
  }
  EXPECT_TRUE(platformtest::eventually([&] { return threadCount() <= *threads; }, 5s))
      << threadCount() << " threads after five failures, " << *threads << " after one";
}

// Errors that tell the storage cannot be reached judge it not answering; errors about the file
// itself do not.
TEST(StorageJudge, storageThatFailsIsJudgedNotAnsweringOnceAndLookedAtAgain) {
  struct Case {
    int error;
    bool judged;
  };
  const Case cases[] = {{EIO, true},     {ENOTCONN, true}, {ESTALE, true}, {EHOSTDOWN, true},
                        {ENOENT, false}, {EACCES, false},  {ENOTDIR, false}, {EMFILE, false}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.error);
    const storetest::ScratchFolder folder;
    const std::string path = (folder.path() / "share").string();
    fs::create_directories(path);
    const testenv::FailureLines log;
    {
      // No look comes before the checks, however slow the machine.
      StorageJudge judge(StorageJudge::Options{.lookAgain = 24h});
      EXPECT_EQ(judge.noteFailed(path, each.error), each.judged);
      EXPECT_EQ(judge.noteFailed(path + "/inner", each.error), each.judged);
      EXPECT_EQ(judge.waits(path), each.judged);
      EXPECT_EQ(log.lines().size(), each.judged ? 1u : 0u) << "said once";
      if (!each.judged) continue;
      auto ran = std::make_shared<bool>(false);
      EXPECT_EQ(judge.attempt(path, [ran] { *ran = true; }), Answer::waits);
      EXPECT_FALSE(*ran);
    }
    // The storage (here a folder that answers) is looked at again, and found answering.
    StorageJudge judge(StorageJudge::Options{.lookAgain = 10ms});
    ASSERT_TRUE(judge.noteFailed(path, each.error));
    ASSERT_TRUE(platformtest::eventually([&] { return judge.takeAnswered(); }));
    EXPECT_FALSE(judge.waits(path));
  }
}

// A storage an earlier run recorded as waiting is looked at by a helper process, not by a thread
// of this one: a call stuck on storage gone away may wait where no signal reaches it, and a
// process with such a thread cannot end.
TEST(StorageJudge, aRecordedStorageIsLookedAtByAHelperThatEndsWithTheJudge) {
  const storetest::ScratchFolder folder;
  const fs::path mount = folder.path() / "share";
  const fs::path shown = folder.path() / "shown";
  const fs::path flag = folder.path() / "stalled";
  fs::create_directories(shown);
  std::ofstream(shown / "report.txt") << "the harbour report\n";
  std::ofstream(flag) << "stalled\n";
  std::string whyNot;
  const auto storage = platformtest::HungStorage::mirror(mount, shown, flag, {"."}, whyNot,
                                                         /*attributesWait=*/true);
  if (!storage) GTEST_SKIP() << whyNot;
  const std::string report = (mount / "report.txt").string();
  {
    StorageJudge judge(StorageJudge::Options{.lookGrace = 100ms});
    judge.noteWaiting(mount.string(), report, Date::clock::now());
    EXPECT_TRUE(judge.waits(report));
    ASSERT_TRUE(platformtest::eventually([&] { return looksAt(report).size() == 1; }))
        << "the look runs in a helper process";
    judge.noteWaiting(mount.string(), report, Date::clock::now());
    EXPECT_EQ(looksAt(report).size(), 1u) << "one look at a time";
  }
  fs::remove(flag);  // the share answers; the helper ended with the judge goes
  EXPECT_TRUE(platformtest::eventually([&] { return looksAt(report).empty(); }));

  std::ofstream(flag) << "stalled\n";
  StorageJudge judge;
  judge.noteWaiting(mount.string(), report, Date::clock::now());
  EXPECT_TRUE(judge.waits(report));
  fs::remove(flag);
  ASSERT_TRUE(platformtest::eventually([&] { return judge.takeAnswered(); }));
  EXPECT_FALSE(judge.waits(report));
  EXPECT_TRUE(looksAt(report).empty());
}

}  // namespace
}  // namespace mivora
