#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/FileContents.h"
#include "platform/XvfbServer.h"
#include "ProcessorTicks.h"

extern char** environ;

// The built program run as a user runs it, in its own process over a home folder made by the
// test, and the small tools that make such a home folder.
namespace mivora::evaltest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A run of a few queries over a few dozen files takes seconds; only a hung program comes near
// this.
inline constexpr auto kPatience = 120s;
// What a program still working gains over `kPatience` at the least, with the programs it
// started: beside a full parallel run it is given a small share of a core, yet more than this.
// One waiting on something that never comes gains far less.
inline constexpr auto kLeastProcessorTime = 1s;

// A valid one-pixel PNG.
inline constexpr unsigned char kPngBytes[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
    0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0xf8, 0xff, 0xff, 0x3f, 0x00, 0x05, 0xfe, 0x02, 0xfe, 0x0d, 0xef, 0x46,
    0xb8, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
inline const std::string kPng(reinterpret_cast<const char*>(kPngBytes), sizeof kPngBytes);

inline std::time_t secondsAgo(std::chrono::seconds age) {
  return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - age);
}

// Noon of the day `days` before today in local time.
inline std::time_t noonDaysAgo(int days) {
  const std::time_t now = std::time(nullptr);
  std::tm day{};
  localtime_r(&now, &day);
  day.tm_mday -= days;
  day.tm_hour = 12;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = -1;
  return std::mktime(&day);
}

// `age` ago, or halfway from local midnight to now when that lies before midnight: a time of
// today, and so of this week and this month, at whatever hour the test runs.
inline std::time_t earlierToday(std::chrono::seconds age) {
  const std::time_t now = std::time(nullptr);
  std::tm day{};
  localtime_r(&now, &day);
  day.tm_hour = 0;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = -1;
  const std::time_t midnight = std::mktime(&day);
  return std::max<std::time_t>(now - age.count(), midnight + (now - midnight) / 2);
}

// Noon of yesterday in local time: "yesterday" whenever the program runs today.
inline std::time_t yesterdayNoon() { return noonDaysAgo(1); }

inline void setModified(const fs::path& file, std::time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

inline void write(const fs::path& file, const std::string& contents, std::time_t modified) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << contents;
  setModified(file, modified);
}

// One run of the program in a folder of its own: its home folder, XDG folders, queries,
// report and the files its standard output and error went to.
class ProgramRun {
 public:
  explicit ProgramRun(fs::path folder) : ProgramRun(folder, folder / "home") {}
  // A run over a home folder it may share with other runs; its own files stay in `folder`.
  ProgramRun(fs::path folder, fs::path home) : folder_(std::move(folder)), home_(std::move(home)) {
    fs::create_directories(folder_ / "runtime");
    fs::permissions(folder_ / "runtime", fs::perms::owner_all);
  }

  fs::path home() const { return home_; }
  fs::path path(const std::string& name) const { return folder_ / name; }
  std::string output(const char* name) const { return fileContents(path(name)).value_or(""); }

  // Starts the program with these arguments after the program path.
  void start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), MIVORA_ORVANTA_PATH);
    spawn(std::move(arguments), std::nullopt);
  }

  // Starts the program as `start` does, its address space limited to `bytes` (through
  // util-linux's prlimit, which sets the limit on itself and becomes the program): an
  // allocation past the limit fails in the program, as on a machine without that memory.
  void startWithin(std::size_t bytes, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"/usr/bin/prlimit", "--as=" + std::to_string(bytes),
                                         "--", MIVORA_ORVANTA_PATH});
    spawn(std::move(arguments), std::nullopt);
  }

  // Starts another program in the run's environment and home folder (its working folder), its
  // standard input read from the file (a shell the file's lines are typed into, say); `wait`
  // waits for it.
  void startTool(std::vector<std::string> arguments, const fs::path& input) {
    spawn(std::move(arguments), input);
  }

  // The exit status; nothing when the program did not start, crashed or did not end within
  // `patience` (it is killed then).
  std::optional<int> wait(std::chrono::steady_clock::duration patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    return waitUnless([deadline] { return std::chrono::steady_clock::now() > deadline; });
  }

  // The exit status; nothing when the program did not start, crashed, or stopped working: it
  // is waited for while it and the programs it started gain `kLeastProcessorTime` in each
  // `kPatience` (a run taking seconds on a quiet machine takes minutes of the clock beside a
  // full parallel run), and killed once they gain less.
  std::optional<int> wait() {
    const long long leastTicks = ::sysconf(_SC_CLK_TCK) * kLeastProcessorTime.count();
    long long ticks = testenv::processorTicksOfTree(child_);
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    return waitUnless([&] {
      if (std::chrono::steady_clock::now() <= deadline) return false;
      const long long now = testenv::processorTicksOfTree(child_);
      if (now - ticks < leastTicks) return true;
      ticks = now;
      deadline = std::chrono::steady_clock::now() + kPatience;
      return false;
    });
  }

  // Whether the program still runs; one that ended is left for `wait` to tell how.
  bool running() const {
    siginfo_t info{};
    return child_ != 0 &&
           waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }

  // Ends a program that runs on (as a user closing it would), then waits for it.
  void stop() {
    if (child_ != 0) kill(child_, SIGTERM);
    wait();
  }

  // The most memory the program that `wait` saw end held resident at once, in kilobytes.
  long peakResidentKilobytes() const { return peakResidentKilobytes_; }

  // The running program's process id; 0 when it is not running.
  pid_t pid() const { return child_; }

  // The program is started without a runtime folder, as on a system that sets none.
  void withoutRuntimeFolder() { runtimeFolder_ = false; }

 private:
  // Waits for the program to end, checking `givesUp` every 20 ms; killed once it says so.
  template <typename GivesUp>
  std::optional<int> waitUnless(GivesUp givesUp) {
    if (child_ == 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    while (wait4(child_, &status, WNOHANG, &usage) == 0) {
      if (givesUp()) {
        kill(child_, SIGKILL);
        waitpid(child_, &status, 0);
        child_ = 0;
        return std::nullopt;
      }
      std::this_thread::sleep_for(20ms);
    }
    child_ = 0;
    peakResidentKilobytes_ = usage.ru_maxrss;
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
  }

  void spawn(std::vector<std::string> arguments, const std::optional<fs::path>& input) {
    std::vector<std::string> environment = childEnvironment();
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string home = this->home().string();
    if (input) {
      posix_spawn_file_actions_addopen(&files, STDIN_FILENO, input->c_str(), O_RDONLY, 0);
      posix_spawn_file_actions_addchdir_np(&files, home.c_str());
    }
    const std::string out = path("stdout").string();
    const std::string err = path("stderr").string();
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&child_, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) child_ = 0;
    posix_spawn_file_actions_destroy(&files);
  }

  // This process's environment with the home and XDG folders moved into the run's folder.
  std::vector<std::string> childEnvironment() const {
    const std::vector<std::pair<std::string, fs::path>> moved = {
        {"HOME", home()},
        {"XDG_DATA_HOME", home() / ".local/share"},
        {"XDG_CONFIG_HOME", home() / ".config"},
        {"XDG_CACHE_HOME", home() / ".cache"},
        {"XDG_STATE_HOME", home() / ".local/state"},
        {"XDG_RUNTIME_DIR", folder_ / "runtime"}};
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string variable = *entry;
      const std::string name = variable.substr(0, variable.find('='));
      const bool isMoved = std::any_of(moved.begin(), moved.end(),
                                       [&](const auto& pair) { return pair.first == name; });
      if (!isMoved) variables.push_back(variable);
    }
    for (const auto& [name, path] : moved) {
      if (name == "XDG_RUNTIME_DIR" && !runtimeFolder_) continue;
      variables.push_back(name + "=" + path.string());
    }
    return variables;
  }

  fs::path folder_;
  fs::path home_;
  pid_t child_ = 0;
  long peakResidentKilobytes_ = 0;
  bool runtimeFolder_ = true;
};

// The path of a report row's first result, relative to the home, or what stands in its place.
inline std::string firstShownPath(const nlohmann::json& report, const std::string& id,
                                  const fs::path& home) {
  if (!report.is_array()) return "(no report)";
  for (const nlohmann::json& row : report) {
    if (row.value("id", "") != id) continue;
    const nlohmann::json results = row.value("results", nlohmann::json::array());
    if (results.empty()) return "(no results)";
    return fs::path(results.front().value("path", "")).lexically_relative(home).string();
  }
  return "(no row)";
}

// The titles of every answer's results in a `--live-eval` report, in order; none for a report
// that is not one.
inline std::vector<std::string> reportTitles(const std::string& report) {
  using Json = nlohmann::json;
  std::vector<std::string> found;
  const Json answers = Json::parse(report, nullptr, /*allow_exceptions=*/false);
  if (!answers.is_array()) return found;
  for (const Json& answer : answers) {
    for (const Json& result : answer.value("results", Json::array()))
      found.push_back(result.value("title", ""));
  }
  return found;
}

}  // namespace mivora::evaltest
