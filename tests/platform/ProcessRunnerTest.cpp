#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "NamedRows.h"
#include "platform/ProcessRunner.h"
#include "platform/ScopedEnvironment.h"
#include "platform/linux/PosixProcessRunner.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using Arguments = std::vector<std::string>;

ProcessRunner::Result runTool(const Arguments& arguments, ProcessRunner::Options options = {}) {
  return PosixProcessRunner().run(arguments, options);
}

// --- tools that run to their end ---

struct FinishedRow {
  const char* name;
  Arguments arguments;
  int exitStatus = 0;
  std::string output;
};

class ProcessRunnerFinished : public testing::TestWithParam<FinishedRow> {};

TEST_P(ProcessRunnerFinished, reportsTheExitStatusAndTheOutputByteForByte) {
  const FinishedRow& row = GetParam();
  const auto result = runTool(row.arguments);
  EXPECT_TRUE(result.launched);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, row.exitStatus);
  EXPECT_EQ(result.signal, std::nullopt);
  EXPECT_EQ(result.output, row.output);
  EXPECT_EQ(result.succeeded(), row.exitStatus == 0);
}

INSTANTIATE_TEST_SUITE_P(
    ProcessRunner, ProcessRunnerFinished,
    testing::Values(
        FinishedRow{.name = "EchoByAbsolutePath",
                    .arguments = {"/bin/echo", "hello", "world"},
                    .output = "hello world\n"},
        FinishedRow{.name = "NameFoundOnPath", .arguments = {"echo", "found"}, .output = "found\n"},
        FinishedRow{.name = "ExitStatusThree", .arguments = {"sh", "-c", "exit 3"}, .exitStatus = 3},
        FinishedRow{.name = "ShellCharactersArriveAsOneArgumentEach",
                    .arguments = {"printf", "%s\\n", "$HOME; rm -rf x", "it's \"quoted\"",
                                  "two  spaces", "`id` | cat > y", "*"},
                    .output = "$HOME; rm -rf x\nit's \"quoted\"\ntwo  spaces\n`id` | cat > y\n*\n"},
        FinishedRow{.name = "NonUtf8BytesComeBackUnchanged",
                    .arguments = {"printf", "\\377\\376ok\\200\\000end"},
                    .output = std::string("\xff\xfeok\x80\0end", 9)},
        FinishedRow{.name = "ErrorOutputIsDiscarded",
                    .arguments = {"sh", "-c", "echo kept; echo dropped >&2; exit 1"},
                    .exitStatus = 1,
                    .output = "kept\n"},
        FinishedRow{.name = "InputIsEmpty", .arguments = {"cat"}}),
    rowName);

// --- programs that cannot run ---

struct NotLaunchedRow {
  const char* name;
  Arguments arguments;
};

class ProcessRunnerNotLaunched : public testing::TestWithParam<NotLaunchedRow> {};

TEST_P(ProcessRunnerNotLaunched, launchesNothingAndReportsNothing) {
  const auto result = runTool(GetParam().arguments);
  EXPECT_FALSE(result.launched);
  EXPECT_FALSE(result.succeeded());
  EXPECT_EQ(result.exitStatus, std::nullopt);
  EXPECT_EQ(result.signal, std::nullopt);
  EXPECT_EQ(result.output, "");
}

INSTANTIATE_TEST_SUITE_P(
    ProcessRunner, ProcessRunnerNotLaunched,
    testing::Values(NotLaunchedRow{.name = "MissingPath", .arguments = {"/nonexistent"}},
                    NotLaunchedRow{.name = "NameOnNoPath", .arguments = {"no-such-tool-here"}},
                    NotLaunchedRow{.name = "FileNotExecutable", .arguments = {"/etc/passwd"}},
                    NotLaunchedRow{.name = "Folder", .arguments = {"/tmp"}},
                    NotLaunchedRow{.name = "EmptyProgram", .arguments = {""}},
                    NotLaunchedRow{.name = "NoArguments", .arguments = {}}),
    rowName);

TEST(ProcessRunner, looksUpNamesInAbsolutePathFoldersOnly) {
  const std::filesystem::path home = std::getenv("HOME");
  const auto folder = home / "tools";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "greet") << "#!/bin/sh\necho hi\n";
  std::filesystem::permissions(folder / "greet", std::filesystem::perms::owner_all);
  const auto workingFolder = std::filesystem::current_path();
  std::filesystem::current_path(home);

  {
    platformtest::ScopedEnvironment relative("PATH", "tools");
    EXPECT_FALSE(runTool({"greet"}).launched) << "a relative PATH entry names the current folder";
  }
  {
    platformtest::ScopedEnvironment absolute("PATH", folder.c_str());
    EXPECT_EQ(runTool({"greet"}).output, "hi\n");
  }
  std::filesystem::current_path(workingFolder);
}

// --- how a tool ends ---

// A time-out may come before a busy machine has run the script's first line, so a row that ends
// at its time-out prints nothing to look at; the requests below come once the script is ready.
struct EndingRow {
  const char* name;
  std::string script;  // one that ends by itself prints its own process id first
  std::chrono::milliseconds timeout = 10s;
  bool timedOut = false;
  std::optional<int> exitStatus;
  std::optional<int> signal;
};

class ProcessRunnerEnding : public testing::TestWithParam<EndingRow> {};

void expectReaped(const ProcessRunner::Result& result) {
  ASSERT_FALSE(result.output.empty()) << "what it printed before it ended is kept";
  const pid_t tool = std::stoi(result.output);
  EXPECT_EQ(kill(tool, 0), -1) << "no zombie left behind";
  EXPECT_EQ(errno, ESRCH);
}

TEST_P(ProcessRunnerEnding, endsTheToolPromptlyAndReapsIt) {
  const EndingRow& row = GetParam();
  const auto started = std::chrono::steady_clock::now();
  const auto result = runTool({"sh", "-c", row.script}, {.timeout = row.timeout});
  // Every script would last 5 s if left alone.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);

  EXPECT_TRUE(result.launched);
  EXPECT_EQ(result.timedOut, row.timedOut);
  EXPECT_EQ(result.exitStatus, row.exitStatus);
  EXPECT_EQ(result.signal, row.signal);
  EXPECT_FALSE(result.succeeded() && row.timedOut);
  if (!row.timedOut) expectReaped(result);
}

INSTANTIATE_TEST_SUITE_P(
    ProcessRunner, ProcessRunnerEnding,
    testing::Values(
        EndingRow{.name = "AskedToEndAtTheTimeOut",
                  .script = "sleep 5",
                  .timeout = 200ms,
                  .timedOut = true,
                  .signal = SIGTERM},
        EndingRow{.name = "NotKeptWaitingByAChildHoldingItsOutput",
                  .script = "echo $$; sleep 5 & exit 0",
                  .exitStatus = 0}),
    rowName);

struct RequestRow {
  const char* name;
  std::string readyScript;  // runs before the script says it is ready
  int signal;
};

class ProcessRunnerRequest : public testing::TestWithParam<RequestRow> {};

// The request to end comes once the script has said it is ready (and, for one that ignores the
// request, has set its trap); it is then asked, and killed after the grace when it stays.
TEST_P(ProcessRunnerRequest, endsAToolAskedToEndAndKeepsWhatItPrinted) {
  const RequestRow& row = GetParam();
  const std::filesystem::path ready = std::filesystem::path(std::getenv("HOME")) / "ready";
  std::filesystem::remove(ready);
  std::stop_source stop;
  std::chrono::steady_clock::time_point requested;
  std::jthread stopper([&] {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    requested = std::chrono::steady_clock::now();
    stop.request_stop();
  });
  const std::string script = row.readyScript + " echo $$; : >'" + ready.string() + "'; sleep 30";
  const auto result = runTool({"sh", "-c", script}, {.stop = stop.get_token()});
  const auto ended = std::chrono::steady_clock::now();
  stopper.join();

  ASSERT_TRUE(std::filesystem::exists(ready)) << "the script never got ready";
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.signal, row.signal);
  EXPECT_FALSE(result.succeeded());
  EXPECT_LT(ended - requested, 10s) << "ended, not left to run its 30 s";
  expectReaped(result);
}

INSTANTIATE_TEST_SUITE_P(
    ProcessRunner, ProcessRunnerRequest,
    testing::Values(RequestRow{.name = "Obeyed", .readyScript = "", .signal = SIGTERM},
                    RequestRow{.name = "KilledWhenItIgnoresTheRequest",
                               .readyScript = "trap '' TERM;",
                               .signal = SIGKILL}),
    rowName);

// --- output size ---

struct OutputRow {
  const char* name;
  Arguments arguments;
  std::size_t maxOutputBytes;
  std::string expectedStart;
  std::size_t expectedSize;
  bool truncated;
};

class ProcessRunnerOutput : public testing::TestWithParam<OutputRow> {};

TEST_P(ProcessRunnerOutput, readsTheOutputToTheEndKeepingAtMostTheLimit) {
  const OutputRow& row = GetParam();
  const auto result = runTool(row.arguments, {.maxOutputBytes = row.maxOutputBytes});
  EXPECT_TRUE(result.succeeded()) << "the tool was never blocked on a full pipe";
  EXPECT_EQ(result.output.size(), row.expectedSize);
  EXPECT_TRUE(result.output.starts_with(row.expectedStart));
  EXPECT_EQ(result.outputTruncated, row.truncated);
}

INSTANTIATE_TEST_SUITE_P(
    ProcessRunner, ProcessRunnerOutput,
    testing::Values(OutputRow{.name = "MoreThanAPipeHolds",
                              .arguments = {"head", "-c", "3000000", "/dev/zero"},
                              .maxOutputBytes = ProcessRunner::kDefaultMaxOutputBytes * 4,
                              .expectedStart = std::string(4, '\0'),
                              .expectedSize = 3'000'000,
                              .truncated = false},
                    OutputRow{.name = "BeyondTheLimit",
                              .arguments = {"sh", "-c", "printf abcdefgh; head -c 300000 /dev/zero"},
                              .maxOutputBytes = 4,
                              .expectedStart = "abcd",
                              .expectedSize = 4,
                              .truncated = true}),
    rowName);

// --- what the tool inherits ---

TEST(ProcessRunner, toolInheritsNoDescriptorOfOurs) {
  const int leaked = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaked, 0);
  const auto result = runTool(
      {"sh", "-c", "if [ -e /proc/self/fd/$1 ]; then echo open; else echo closed; fi", "sh",
       std::to_string(leaked)});
  close(leaked);
  EXPECT_EQ(result.output, "closed\n");
}

// The signal set in one line of /proc/<pid>/status ("SigIgn:\t0000000000001000").
std::uint64_t signalSet(const std::string& status, const std::string& field) {
  const auto line = status.find(field + ":\t");
  if (line == std::string::npos) return ~0ULL;
  return std::stoull(status.substr(line + field.size() + 2, 16), nullptr, 16);
}

TEST(ProcessRunner, toolStartsWithSignalsNeitherIgnoredNorBlocked) {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  sigset_t blocked;
  sigset_t previousMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);

  const auto result = runTool({"cat", "/proc/self/status"});
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  sigaction(SIGPIPE, &previous, nullptr);

  // A tool that went on writing into a closed pipe, or never heard SIGUSR1, would misbehave.
  EXPECT_EQ(signalSet(result.output, "SigIgn") & (1ULL << (SIGPIPE - 1)), 0U);
  EXPECT_EQ(signalSet(result.output, "SigBlk"), 0U);
}

TEST(ProcessRunner, runsToolsFromManyThreadsAtOnce) {
  PosixProcessRunner runner;
  constexpr int kThreads = 8;
  std::vector<std::string> outputs(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int index = 0; index < kThreads; ++index) {
      threads.emplace_back([&runner, &outputs, index] {
        outputs[index] = runner.run({"echo", std::to_string(index)}, {}).output;
      });
    }
  }
  for (int index = 0; index < kThreads; ++index) {
    EXPECT_EQ(outputs[index], std::to_string(index) + "\n");
  }
}

}  // namespace
}  // namespace mivora

namespace mivora {
namespace {

TEST(ProcessRunnerOptions, collectsErrorOutputInTheGivenEnvironmentAndEndsOnAStopRequest) {
  ProcessRunner::Options options;
  options.collectErrorOutput = true;
  options.environment = std::vector<std::string>{"ONLY=this"};
  auto result = PosixProcessRunner().run(
      {"/bin/sh", "-c", "echo out; echo \"$ONLY ${PIP_FIND_LINKS:-none}\" >&2"}, options);
  EXPECT_EQ(result.output, "this none\n");

  std::stop_source stop;
  options.stop = stop.get_token();
  options.timeout = ProcessRunner::kNoTimeout;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.request_stop();
  });
  result = PosixProcessRunner().run({"/bin/sleep", "30"}, options);
  EXPECT_TRUE(result.stopped);
  EXPECT_FALSE(result.timedOut);
  EXPECT_FALSE(result.succeeded());
}

}  // namespace
}  // namespace mivora
