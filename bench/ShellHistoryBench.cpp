// What the shell history costs per search: `ShellHistory::commands` over 100,000 zsh
// extended-history lines and 50,000 bash lines, read afresh (a history file touched before each
// call) and unchanged (the cached list), and the "terminal_history" fetch over 100,000 commands
// with three keywords. Each reports the median and 95th percentile of single calls (p50_ms,
// p95_ms). Everything lives in a temporary home.
//
// And the reader alone over a 300 MB zsh history (its last 64 MiB read, about a million
// commands, a third of them repeated, some of several lines): the processor time of one full read (cpu_s, its aim
// ≤ 1 s) and the process's peak resident memory during the first read (peak_rss_mb, the peak
// reset before the call; aim ≤ 200 MB) with what the read added to it (added_rss_mb).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CallTimes.h"
#include "PeakMemory.h"
#include "core/sources/ShellHistory.h"
#include "core/sources/TerminalHistoryCapability.h"

namespace {

using namespace mivora;
namespace fs = std::filesystem;

constexpr int kZshLines = 100'000;
constexpr int kBashLines = 50'000;
constexpr int kCommands = 100'000;
constexpr long long kFirstSecond = 1'700'000'000;

const char* const kTools[] = {"git", "make", "docker", "rsync", "kubectl", "cargo", "npm", "ssh"};
const char* const kVerbs[] = {"build", "status", "push", "compose up", "deploy", "test", "log"};

// A plausible command, different for every number.
std::string commandText(int number) {
  return std::string(kTools[number % 8]) + " " + kVerbs[number % 7] + " --target=t" +
         std::to_string(number) + " ./src/module" + std::to_string(number % 97);
}

// A temporary home with the two history files; removed when the benchmark ends.
class HistoryHome {
 public:
  HistoryHome() {
    std::string pattern = (fs::temp_directory_path() / "mivora-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    setenv("HOME", folder_.c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_ / ".local/share").c_str(), 1);
    unsetenv("HISTFILE");
    std::ofstream zsh(folder_ / ".zsh_history");
    for (int i = 0; i < kZshLines; ++i) {
      zsh << ": " << kFirstSecond + i << ":0;" << commandText(i) << "\n";
    }
    std::ofstream bash(folder_ / ".bash_history");
    for (int i = 0; i < kBashLines; ++i) bash << commandText(kZshLines + i) << "\n";
  }
  ~HistoryHome() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  ShellHistory::Locations locations() const { return ShellHistory::Locations::forHome(folder_); }
  void touch() {
    ++touches_;
    fs::last_write_time(folder_ / ".bash_history",
                        fs::file_time_type::clock::now() + std::chrono::seconds(touches_));
  }

 private:
  fs::path folder_;
  int touches_ = 0;
};

void BM_ShellHistoryFirstRead(benchmark::State& state) {
  HistoryHome home;
  std::vector<double> milliseconds;
  std::size_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    home.touch();
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    found = ShellHistory::commands(home.locations())->size();
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - started;
    milliseconds.push_back(took.count());
  }
  state.counters["p50_ms"] = bench::percentile(milliseconds, 0.50);
  state.counters["p95_ms"] = bench::percentile(milliseconds, 0.95);
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_ShellHistoryFirstRead)->Iterations(20)->Unit(benchmark::kMillisecond);

constexpr std::uint64_t kLargeHistoryBytes = 300'000'000;

// The zsh extended-history entry of a command run at the second, as zsh writes it: a command
// of several lines has a backslash before each inner line feed.
std::string zshEntry(long long second, const std::string& command) {
  std::string entry = ": " + std::to_string(second) + ":0;";
  for (const char c : command) {
    if (c == '\n') entry += '\\';
    entry += c;
  }
  return entry + "\n";
}

// The command of the large history's entry `i`: every third one repeats a command run a few
// thousand entries before, every sixteenth spans three lines.
std::string largeHistoryCommand(long long i) {
  const long long number = i % 3 == 2 && i > 5000 ? i - 4999 : i;
  if (number % 16 == 0) {
    return "for f in ./src/module" + std::to_string(number) + "/*; do\n  touch \"$f\"\ndone";
  }
  return commandText(static_cast<int>(number));
}

// A temporary home with a zsh history of 300 MB in the shape zsh writes (extended history,
// multi-line commands, repeats; see `largeHistoryCommand`); removed when the benchmark ends.
class LargeHistoryHome {
 public:
  LargeHistoryHome() {
    std::string pattern = (fs::temp_directory_path() / "mivora-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    setenv("HOME", folder_.c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_ / ".local/share").c_str(), 1);
    unsetenv("HISTFILE");
    std::ofstream zsh(folder_ / ".zsh_history", std::ios::binary);
    std::string chunk;
    std::uint64_t written = 0;
    for (long long i = 0; written < kLargeHistoryBytes; ++i) {
      chunk += zshEntry(kFirstSecond + i, largeHistoryCommand(i));
      if (chunk.size() > (1 << 20)) {
        zsh << chunk;
        written += chunk.size();
        chunk.clear();
      }
    }
    zsh << chunk;
  }
  ~LargeHistoryHome() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  LargeHistoryHome(const LargeHistoryHome&) = delete;
  LargeHistoryHome& operator=(const LargeHistoryHome&) = delete;

  ShellHistory::Locations locations() const { return ShellHistory::Locations::forHome(folder_); }
  void touch() {
    ++touches_;
    fs::last_write_time(folder_ / ".zsh_history",
                        fs::file_time_type::clock::now() + std::chrono::seconds(touches_));
  }

 private:
  fs::path folder_;
  int touches_ = 0;
};

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_ShellHistoryLargeFile(benchmark::State& state) {
  LargeHistoryHome home;
  std::vector<double> cpuSeconds;
  std::vector<double> faults;
  double peakAdded = 0;
  double peak = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    home.touch();
    const double before = bench::statusMegabytes("VmRSS:");
    bench::resetPeakMemory();
    state.ResumeTiming();
    const double started = processorSeconds();
    const long faultsBefore = minorFaults();
    const auto commands = ShellHistory::commands(home.locations());
    cpuSeconds.push_back(processorSeconds() - started);
    faults.push_back(static_cast<double>(minorFaults() - faultsBefore));
    found = commands->size();
    if (cpuSeconds.size() == 1) {  // later reads start with the last list still cached
      peak = bench::statusMegabytes("VmHWM:");
      peakAdded = peak - before;
    }
  }
  state.counters["cpu_s"] = bench::percentile(cpuSeconds, 0.50);
  // Page faults on fresh memory: on a virtual machine each can cost tens of microseconds.
  state.counters["minor_faults"] = bench::percentile(faults, 0.50);
  state.counters["peak_rss_mb"] = peak;
  state.counters["added_rss_mb"] = peakAdded;
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_ShellHistoryLargeFile)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ShellHistoryUnchanged(benchmark::State& state) {
  HistoryHome home;
  ShellHistory::commands(home.locations());
  bench::timeCalls(state, [&] { return ShellHistory::commands(home.locations())->size(); });
}
BENCHMARK(BM_ShellHistoryUnchanged)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_TerminalHistoryFetch(benchmark::State& state) {
  // The commands view their texts, which live as long as the benchmark.
  std::vector<std::string> texts;
  texts.reserve(kCommands);
  auto list = std::make_shared<std::vector<ShellHistory::Command>>();
  for (int i = 0; i < kCommands; ++i) {
    texts.push_back(commandText(i));
    list->push_back({texts.back(), std::nullopt, static_cast<std::size_t>(kCommands - i)});
  }
  const std::shared_ptr<const std::vector<ShellHistory::Command>> history = std::move(list);
  const TerminalHistoryCapability source({
      .history = [history] { return history; },
      .indexedEntries = [](const std::string&) { return std::vector<FileRecord>{}; },
      .projectAbout = [](const fs::path&) { return std::string(); },
      .cloneCache = std::make_shared<TerminalHistoryCapability::CloneCache>(),
      .home = [] { return fs::path("/home/user"); },
  });
  const SearchIntent intent({.keywords = {"docker", "compose", "up"}});
  SearchContext context;
  context.referenceDate = std::chrono::system_clock::now();
  bench::timeCalls(state, [&] { return source.fetchCandidates("", intent, {}, context, {}).size(); });
}
BENCHMARK(BM_TerminalHistoryFetch)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
