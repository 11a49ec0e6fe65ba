#include "platform/qt/QtSingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Paths.h"
#include "platform/ScopedEnvironment.h"
#include "runtime/FailureLines.h"

namespace mivora {
namespace {

using Message = QtSingleInstance::Message;
using Forwarding = QtSingleInstance::Forwarding;

std::filesystem::path socketIn(const char* name) {
  return std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / name;
}

sockaddr_un addressOf(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  return address;
}

// A bare listening socket at `path`, standing in for a launcher: -1 when it cannot be made.
int bareListenerAt(const std::filesystem::path& path) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = addressOf(path);
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 4) != 0) {
    ::close(listener);
    return -1;
  }
  return listener;
}

// The next request on `connection`, up to its line's end (all that came, when it closed first).
std::string requestOn(int connection) {
  std::string heard;
  char buffer[16];
  while (heard.find('\n') == std::string::npos) {
    const ssize_t read = ::read(connection, buffer, sizeof buffer);
    if (read <= 0) break;
    heard.append(buffer, static_cast<std::size_t>(read));
  }
  return heard;
}

// What a later start's request came to: it is made from a thread of its own, as from another
// process, while this thread runs the listening instance's events until it has an outcome.
Forwarding forwardedByAnotherStart(const std::filesystem::path& path, Message message,
                                   bool claim = false) {
  std::atomic<bool> done = false;
  Forwarding forwarded = Forwarding::noInstance;
  std::thread start([&] {
    QtSingleInstance later(path);
    forwarded = claim ? later.forwardOrClaim(message) : later.forward(message);
    done = true;
  });
  QElapsedTimer timer;
  timer.start();
  while (!done && timer.elapsed() < 20'000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  start.join();
  return forwarded;
}

TEST(QtSingleInstanceTest, aLaterStartHandsItsRequestToTheRunningInstance) {
  const auto path = socketIn("single-instance-test.sock");
  QtSingleInstance first(path);
  EXPECT_EQ(first.forward(Message::present), Forwarding::noInstance);  // nobody runs yet
  std::vector<Message> received;
  ASSERT_TRUE(first.listen([&received](Message message) { received.push_back(message); }));

  // Each is delivered once the instance has taken it.
  EXPECT_EQ(forwardedByAnotherStart(path, Message::toggle), Forwarding::delivered);
  EXPECT_EQ(received, std::vector<Message>{Message::toggle});
  EXPECT_EQ(forwardedByAnotherStart(path, Message::present), Forwarding::delivered);
  EXPECT_EQ(received, (std::vector<Message>{Message::toggle, Message::present}));
}

// A launcher on its way out (its event loop has returned, its stores are still being finished)
// stops taking requests and lets go of its lock first: a start made then runs the launcher
// itself instead of handing its request to one that is ending.
TEST(QtSingleInstanceTest, aStartMadeOnceTheLauncherStoppedListeningRunsTheLauncher) {
  const auto path = socketIn("stopped-listening.sock");
  QtSingleInstance ending(path);
  ASSERT_EQ(ending.forwardOrClaim(Message::present), Forwarding::noInstance);
  std::vector<Message> received;
  ASSERT_TRUE(ending.listen([&received](Message message) { received.push_back(message); }));
  ending.stopListening();

  QtSingleInstance next(path);
  EXPECT_EQ(next.forwardOrClaim(Message::present), Forwarding::noInstance);
  EXPECT_TRUE(next.listen([](Message) {}));
  EXPECT_TRUE(received.empty());
  // The one that ended keeps its hands off the socket the next one listens on.
  ending.stopListening();
  EXPECT_EQ(forwardedByAnotherStart(path, Message::toggle), Forwarding::delivered);
}

// A request the listener took but let go of unanswered (it was ending) was not delivered.
TEST(QtSingleInstanceTest, aRequestLetGoOfUnansweredIsNotDelivered) {
  const auto path = socketIn("unanswered.sock");
  const int listener = bareListenerAt(path);
  ASSERT_GE(listener, 0);
  std::string heard;
  std::thread ending([&] {
    const int connection = ::accept(listener, nullptr, nullptr);
    heard = requestOn(connection);
    ::close(connection);
  });
  EXPECT_EQ(QtSingleInstance(path).forward(Message::toggle), Forwarding::noInstance);
  ending.join();
  EXPECT_EQ(heard, "toggle\n");
  ::close(listener);
  std::filesystem::remove(path);
}

// A launcher slow to answer (its main thread busy) is waited for: the start says once that it
// waits, and its request is delivered when the answer comes.
TEST(QtSingleInstanceTest, aLauncherSlowToAnswerIsWaitedForAndSaidSoOnce) {
  const auto path = socketIn("slow-answer.sock");
  const int listener = bareListenerAt(path);
  ASSERT_GE(listener, 0);
  std::atomic<int> told = 0;
  std::thread busy([&] {
    const int connection = ::accept(listener, nullptr, nullptr);
    EXPECT_EQ(requestOn(connection), "present\n");
    // Answers once the start has said it waits.
    QElapsedTimer timer;
    timer.start();
    while (told == 0 && timer.elapsed() < 30'000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string answer = std::string(QtSingleInstance::kAnswer) + "\n";
    EXPECT_EQ(::write(connection, answer.data(), answer.size()),
              static_cast<ssize_t>(answer.size()));
    char rest;
    while (::read(connection, &rest, 1) > 0) {}
    ::close(connection);
  });
  std::string problem;
  std::string said;
  const Forwarding forwarded =
      QtSingleInstance(path).forward(Message::present, &problem, [&](std::string_view text) {
        said = text;
        ++told;
      });
  busy.join();
  EXPECT_EQ(forwarded, Forwarding::delivered);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(said, "the running Orvanta has not answered yet; this start waits for it");
  EXPECT_TRUE(problem.empty()) << problem;
  ::close(listener);
  std::filesystem::remove(path);
}

TEST(QtSingleInstanceTest, aSocketLeftByAnInstanceThatEndedIsReplaced) {
  const auto path = socketIn("stale-instance.sock");
  std::ofstream(path) << "";
  QtSingleInstance instance(path);
  EXPECT_EQ(instance.forward(Message::present), Forwarding::noInstance);
  EXPECT_TRUE(instance.listen([](Message) {}));
}

// A start that cannot use the launcher's lock runs its own launcher, with a line, and keeps
// any socket file it finds: without the lock it cannot know the file's launcher has ended.
TEST(QtSingleInstanceTest, aStartWithoutTheLockKeepsASocketItFinds) {
  const auto path = socketIn("lock-unusable.sock");
  std::filesystem::create_directories(QtSingleInstance::lockPathFor(path));  // cannot be opened
  std::ofstream(path) << "";
  const testenv::FailureLines log;
  QtSingleInstance instance(path);
  EXPECT_EQ(instance.forwardOrClaim(Message::present), Forwarding::noInstance);
  EXPECT_FALSE(instance.listen([](Message) {}));
  EXPECT_TRUE(std::filesystem::exists(path));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("cannot be used"), std::string::npos) << log.lines()[0];
  std::filesystem::remove(path);
  std::filesystem::remove(QtSingleInstance::lockPathFor(path));
}

TEST(QtSingleInstanceTest, differentDataFoldersNeverShareASocket) {
  const auto first = QtSingleInstance::socketPathFor("/tmp/home-a/.local/share/Mivora");
  const auto second = QtSingleInstance::socketPathFor("/tmp/home-b/.local/share/Mivora");
  EXPECT_NE(first, second);
  EXPECT_EQ(first, QtSingleInstance::socketPathFor("/tmp/home-a/.local/share/Mivora/"));
  EXPECT_EQ(first.parent_path(), std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")));
  EXPECT_EQ(first.extension(), ".sock");
}

// Another local user: the one unprivileged account every Debian system has.
constexpr uid_t kOtherUser = 65534;

struct stat statusOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status;
}

// A folder every user may enter, as /tmp is; removed with the test.
class SharedFolder {
 public:
  SharedFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "shared-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    ::chmod(path_.c_str(), 01777);
  }
  ~SharedFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs `work` in a child process as another user; its exit status.
template <typename Work>
int asOtherUser(Work work) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(90);
    ::_exit(work());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(QtSingleInstanceTest, withoutARuntimeFolderTheSocketLivesInAFolderOnlyTheUserMayEnter) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const platformtest::ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", nullptr);
  const auto path = QtSingleInstance::socketPathFor("/tmp/home-a/.local/share/Mivora");
  EXPECT_EQ(path.parent_path(), paths::xdgCacheHome() / "orvanta");
  EXPECT_EQ(path.extension(), ".sock");
  const struct stat folder = statusOf(path.parent_path());
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  EXPECT_EQ(folder.st_uid, ::getuid());
  EXPECT_EQ(folder.st_mode & 0777, 0700U);
  EXPECT_EQ(path, QtSingleInstance::socketPathFor("/tmp/home-a/.local/share/Mivora"));

  // Nobody else can listen there first, so the first start listens and the second one finds it.
  const int squatted = asOtherUser([&path] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 1 : 0;
  });
  EXPECT_EQ(squatted, 0);
  QtSingleInstance first(path);
  ASSERT_TRUE(first.listen([](Message) {}));
  EXPECT_EQ(forwardedByAnotherStart(path, Message::present), Forwarding::delivered);
}

// A temporary folder of the test's own in place of /tmp, which other programs share.
class OwnTemporaryFolder {
 public:
  OwnTemporaryFolder() : variable_("TMPDIR", folder_.path().c_str()) {}
  const std::filesystem::path& path() const { return folder_.path(); }
  // The fallback folder of this user's sockets there.
  std::filesystem::path fallback() const {
    return folder_.path() / ("orvanta-" + std::to_string(::getuid()));
  }

 private:
  SharedFolder folder_;
  platformtest::ScopedEnvironment variable_;
};

TEST(QtSingleInstanceTest, aFolderThatIsALinkOrTooLongForASocketIsNotUsed) {
  const platformtest::ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", nullptr);
  const OwnTemporaryFolder temporary;
  const SharedFolder shared;
  const auto cache = paths::xdgCacheHome();
  std::filesystem::create_directories(cache);
  std::filesystem::remove_all(cache / "orvanta");
  std::filesystem::create_directory_symlink(shared.path(), cache / "orvanta");
  const auto linked = QtSingleInstance::socketPathFor("/data");
  EXPECT_EQ(linked.parent_path(), temporary.fallback());
  EXPECT_EQ(statusOf(linked.parent_path()).st_mode & 0777, 0700U);
  std::filesystem::remove(cache / "orvanta");

  const auto deep = cache / std::string(90, 'd');
  const platformtest::ScopedEnvironment deepCache("XDG_CACHE_HOME", deep.c_str());
  const auto path = QtSingleInstance::socketPathFor("/data");
  EXPECT_LT(path.string().size(), sizeof(sockaddr_un::sun_path));
  EXPECT_EQ(path.parent_path(), temporary.fallback());
  std::filesystem::remove_all(temporary.fallback());
  EXPECT_EQ(QtSingleInstance::socketPathFor("/data"), path) << "a folder that went is made anew";
}

// Each start finds the same folder for its socket, so a later start meets the first one.
TEST(QtSingleInstanceTest, aCacheFolderOfAnotherUserLeavesOneFolderThatEveryStartFinds) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  const platformtest::ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", nullptr);
  const OwnTemporaryFolder temporary;
  const auto cache = paths::xdgCacheHome() / "orvanta";
  std::filesystem::remove_all(cache);
  std::filesystem::create_directories(cache);
  ASSERT_EQ(::chown(cache.c_str(), kOtherUser, kOtherUser), 0);

  const auto path = QtSingleInstance::socketPathFor("/data");
  EXPECT_EQ(path.parent_path(), temporary.fallback());
  const struct stat folder = statusOf(path.parent_path());
  EXPECT_EQ(folder.st_uid, ::getuid());
  EXPECT_EQ(folder.st_mode & 0777, 0700U);
  QtSingleInstance first(path);
  ASSERT_TRUE(first.listen([](Message) {}));
  EXPECT_EQ(forwardedByAnotherStart(QtSingleInstance::socketPathFor("/data"), Message::present),
            Forwarding::delivered);
  std::filesystem::remove_all(cache);
}

struct FallbackRow {
  const char* name;
  std::function<void(const std::filesystem::path& fallback, const std::filesystem::path& other)>
      occupy;
};

// When even the temporary folder's name is held by something else, no folder is guessed:
// nothing listens, and the failure log says why.
TEST(QtSingleInstanceTest, aFallbackFolderThatIsNotTheUsersGivesNoSocketAndALine) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  const platformtest::ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", nullptr);
  const OwnTemporaryFolder temporary;
  const SharedFolder other;
  const auto cache = paths::xdgCacheHome() / "orvanta";
  std::filesystem::remove_all(cache);
  std::filesystem::create_directories(cache.parent_path());
  std::ofstream(cache) << "a file where the cache folder should be";
  namespace fs = std::filesystem;
  const FallbackRow rows[] = {
      {"another user's folder",
       [](const fs::path& fallback, const fs::path&) {
         fs::create_directory(fallback);
         ::chmod(fallback.c_str(), 0700);
         ASSERT_EQ(::chown(fallback.c_str(), kOtherUser, kOtherUser), 0);
       }},
      {"a link to a folder",
       [](const fs::path& fallback, const fs::path& elsewhere) {
         fs::create_directory_symlink(elsewhere, fallback);
       }},
      {"a file", [](const fs::path& fallback, const fs::path&) { std::ofstream(fallback) << ""; }},
  };
  for (const FallbackRow& row : rows) {
    fs::remove_all(temporary.fallback());
    row.occupy(temporary.fallback(), other.path());
    const testenv::FailureLines failures;
    EXPECT_EQ(QtSingleInstance::socketPathFor("/data"), fs::path()) << row.name;
    const auto lines = failures.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "single instance: " + temporary.fallback().string() +
                            " is not a folder of this user's that only they may enter; each "
                            "start runs its own launcher until it is removed"),
              lines.end())
        << row.name << ": " << testing::PrintToString(lines);
  }
  fs::remove_all(temporary.fallback());
  fs::remove(cache);
}

TEST(QtSingleInstanceTest, aListenerOfAnotherUserIsToldNothingAndReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const SharedFolder shared;
  const auto path = shared.path() / "orvanta-squatted.sock";
  int heard[2];
  ASSERT_EQ(::pipe(heard), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t squatter = ::fork();
  if (squatter == 0) {
    // Listens first and passes on whatever a connection says.
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(90);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(91);
    ::chmod(path.c_str(), 0777);
    ::listen(fd, 4);
    if (::write(ready[1], "r", 1) != 1) ::_exit(92);
    const int connection = ::accept(fd, nullptr, nullptr);
    char buffer[64];
    ssize_t count = 0;
    while ((count = ::read(connection, buffer, sizeof buffer)) > 0) {
      if (::write(heard[1], buffer, static_cast<std::size_t>(count)) != count) ::_exit(93);
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(heard[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  QtSingleInstance owner(path);
  EXPECT_EQ(owner.forward(Message::present), Forwarding::noInstance);
  int status = 0;
  ::waitpid(squatter, &status, 0);
  char buffer[64];
  EXPECT_EQ(::read(heard[0], buffer, sizeof buffer), 0) << "the other user heard a request";
  ::close(heard[0]);
  ::close(ready[0]);
  EXPECT_TRUE(owner.listen([](Message) {}));
}

TEST(QtSingleInstanceTest, aRequestFromAnotherUserIsDropped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const SharedFolder shared;
  const auto path = shared.path() / "orvanta-open.sock";
  QtSingleInstance instance(path);
  std::vector<Message> received;
  ASSERT_TRUE(instance.listen([&received](Message message) { received.push_back(message); }));
  ::chmod(path.c_str(), 0777);  // as if anyone could connect

  const int sent = asOtherUser([&path] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 1;
    return ::write(fd, "toggle\n", 7) == 7 ? 0 : 2;
  });
  ASSERT_EQ(sent, 0);
  EXPECT_EQ(forwardedByAnotherStart(path, Message::present), Forwarding::delivered);
  EXPECT_EQ(received, std::vector<Message>{Message::present});
}

TEST(QtSingleInstanceTest, onlyKnownRequestsAreUnderstood) {
  EXPECT_EQ(QtSingleInstance::messageFrom("toggle"), Message::toggle);
  EXPECT_EQ(QtSingleInstance::messageFrom("present"), Message::present);
  EXPECT_FALSE(QtSingleInstance::messageFrom("quit"));
  EXPECT_FALSE(QtSingleInstance::messageFrom(""));
}

// A launcher that has ended but cannot finish (a thread of it waits in the kernel on storage
// that stopped answering, so its files stay open) keeps its socket taking connections nobody
// answers: a later start takes its place, with one line in the failure log, rather than handing
// its request to nobody and ending.
TEST(QtSingleInstanceTest, aLauncherThatEndedButStillHoldsItsSocketIsReplaced) {
  const auto path = socketIn("ended-instance.sock");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t listener = ::fork();
  ASSERT_GE(listener, 0);
  if (listener == 0) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
      ::_exit(91);
    }
    // What keeps the socket open once the listener has ended.
    const pid_t holder = ::fork();
    if (holder == 0) {
      const pid_t self = ::getpid();
      if (::write(ready[1], &self, sizeof self) != sizeof self) ::_exit(92);
      ::pause();
      ::_exit(0);
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  pid_t holder = 0;
  ASSERT_EQ(::read(ready[0], &holder, sizeof holder), static_cast<ssize_t>(sizeof holder));
  ::close(ready[0]);
  siginfo_t ended{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(listener), &ended, WEXITED | WNOWAIT), 0);

  const testenv::FailureLines log;
  QtSingleInstance later(path);
  EXPECT_EQ(later.forward(Message::present), Forwarding::noInstance);
  EXPECT_TRUE(later.listen([](Message) {}));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("has ended but cannot let go of it"), std::string::npos)
      << log.lines()[0];

  ::kill(holder, SIGKILL);
  int status = 0;
  ::waitpid(listener, &status, 0);
}

// A launcher that was stopped (SIGSTOP) still has its socket take connections, but reads
// nothing until it is continued: a later start says so, in one line of the failure log and in
// the sentence it gives the user, and neither hands it the request nor takes its place.
TEST(QtSingleInstanceTest, aStoppedLauncherIsNamedAndNotTakenOver) {
  const auto path = socketIn("stopped-instance.sock");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t listener = ::fork();
  ASSERT_GE(listener, 0);
  if (listener == 0) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0 || ::write(ready[1], "r", 1) != 1) {
      ::_exit(91);
    }
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(::kill(listener, SIGSTOP), 0);
  siginfo_t stopped{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(listener), &stopped, WSTOPPED | WNOWAIT), 0);

  const testenv::FailureLines log;
  QtSingleInstance later(path);
  std::string problem;
  EXPECT_EQ(later.forward(Message::present, &problem), Forwarding::unreachable);
  const std::string pid = std::to_string(listener);
  EXPECT_EQ(problem, "the running launcher (process " + pid +
                         ") is stopped and cannot show its panel; continue it (kill -CONT " + pid +
                         ") or end it, then start Orvanta again");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"single instance: " + problem});

  ::kill(listener, SIGKILL);
  int status = 0;
  ::waitpid(listener, &status, 0);
}

}  // namespace
}  // namespace mivora
