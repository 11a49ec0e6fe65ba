// What one copy costs the clipboard history to take in: from the poll that notices it until its
// intake has ended and said so on the main thread, over a data store on disk, for copies of 1,
// 10 and 100 MB (the second argument, in MB). The first argument chooses the text: 0 plain log
// lines, 1 a web server's log whose every line holds an address with a query
// ("GET https://example.org/api/v1/item/N?page=M"), which the secret check reads closely.
// Counters: intake_ms (the median), main_longest_ms (the longest the main thread was held at one
// time meanwhile: the poll, and the end of the intake) and peak_growth_x (how far the peak
// memory rose above what it was, in copies' sizes). Everything lives in a temporary home.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PeakMemory.h"
#include "Percentile.h"
#include "TemporaryHome.h"
#include "app/context/LiveServices.h"
#include "core/capture/CapturePrivacyGate.h"
#include "core/model/MivoraDataStore.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ManualMainLoop.h"
#include "core/runtime/ThreadPool.h"
#include "core/sources/ClipboardCandidateProvider.h"
#include "platform/WindowDocuments.h"
#include "platform/fake/FakeFrontmostApp.h"
#include "platform/linux/InMemoryPasteboard.h"

namespace {

using namespace mivora;
using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kMegabyte = 1 << 20;
// Room at the front of each copy for its number, so that every iteration copies a new text.
constexpr std::size_t kNumberDigits = 8;

// A manual main loop pumped by the benchmark's thread, as the program's event loop would run:
// it times every task, keeping the longest, and wakes its pump when a task is posted.
class PumpedMainLoop final : public MainLoop {
 public:
  void post(Task task) override {
    inner_.post(timed(std::move(task)));
    {
      std::lock_guard lock(mutex_);
      ++posted_;
    }
    postedSignal_.notify_all();
  }
  void postAfter(std::chrono::milliseconds delay, Task task) override {
    inner_.postAfter(delay, timed(std::move(task)));
  }
  TimerId startRepeatingTimer(std::chrono::milliseconds interval, Task task) override {
    return inner_.startRepeatingTimer(interval, timed(std::move(task)));
  }
  void cancelTimer(TimerId id) override { inner_.cancelTimer(id); }

  void advance(std::chrono::milliseconds duration) { inner_.advance(duration); }
  // Runs what is posted until `count` tasks were posted since the loop was made.
  void runUntilPosted(int count) {
    for (;;) {
      inner_.runPending();
      std::unique_lock lock(mutex_);
      if (posted_ >= count) break;
      postedSignal_.wait(lock, [&] { return posted_ >= count; });
    }
    inner_.runPending();
  }
  int postedCount() {
    std::lock_guard lock(mutex_);
    return posted_;
  }
  SteadyClock::duration longest() const { return longest_; }
  void resetLongest() { longest_ = {}; }

 private:
  Task timed(Task task) {
    return [this, task = std::move(task)] {
      const auto started = SteadyClock::now();
      task();
      longest_ = std::max(longest_, SteadyClock::now() - started);
    };
  }

  ManualMainLoop inner_;
  std::mutex mutex_;
  std::condition_variable postedSignal_;
  int posted_ = 0;  // guarded by mutex_
  SteadyClock::duration longest_{};
};

// About `bytes` of text of the chosen kind, opened by a line that leaves room for a number.
std::string copyText(int kind, std::size_t bytes) {
  std::string text = std::string(kNumberDigits, '0') + (kind == 0 ? " plain log\n" : " web log\n");
  text.reserve(bytes + 128);
  for (std::size_t line = 0; text.size() < bytes; ++line) {
    if (kind == 0) {
      text += "2026-12-15 04:12:07 INFO worker " + std::to_string(line % 17) +
              " served request " + std::to_string(line) + " in 12 ms\n";
    } else {
      text += "203.0.113.7 - - [15/Dec/2026:04:12:07 +0000] \"GET https://example.org/api/v1/item/" +
              std::to_string(line) + "?page=" + std::to_string(line % 50) +
              " HTTP/1.1\" 200 512\n";
    }
  }
  return text;
}

void numbered(std::string& text, int number) {
  const std::string digits = std::to_string(number);
  text.replace(kNumberDigits - digits.size(), digits.size(), digits);
}

void BM_ClipboardIntake(benchmark::State& state) {
  static const bench::TemporaryHome home;  // one for the process: it holds TMPDIR
  const int kind = static_cast<int>(state.range(0));
  const std::size_t bytes = static_cast<std::size_t>(state.range(1)) * kMegabyte;
  // A store of its own for each run, removed after it.
  const std::filesystem::path database = home.root() / ("intake-" + std::to_string(kind) + "-" +
                                                        std::to_string(state.range(1)) + ".sqlite");
  struct RemovedAfterwards {
    std::filesystem::path folder;
    ~RemovedAfterwards() {
      std::error_code ignored;
      for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(folder.string() + suffix, ignored);
      }
    }
  } removed{database};
  auto store = std::make_shared<MivoraDataStore>(database, std::make_shared<SystemClock>());
  const auto pasteboard = std::make_shared<InMemoryPasteboard>();
  PumpedMainLoop loop;
  ThreadPool intakeThread(/*maxWorkers=*/1);
  const auto provider = std::make_shared<ClipboardCandidateProvider>(
      ClipboardCandidateProvider::Services{
          .settings = UserSettings::shared(),
          .store = store,
          .clock = std::make_shared<SystemClock>(),
          .pasteboard = [pasteboard] { return pasteboard; },
          .frontmost = std::make_shared<FakeFrontmostApp>(),
          .gate = []() -> const CapturePrivacyGate& { return LiveServices::privacyGate(); },
          .documents = WindowDocuments::shared(),
          .runInBackground =
              [&intakeThread](std::function<void()> intake) {
                intakeThread.submit(std::move(intake));
              }});
  constexpr std::chrono::milliseconds kPoll{10};
  provider->startObserving(loop, kPoll);

  std::string text = copyText(kind, bytes);
  std::vector<double> intakeMilliseconds;
  double longestMilliseconds = 0;
  double peakGrowth = 0;
  int copies = 0;
  for (auto _ : state) {
    numbered(text, ++copies);
    pasteboard->setText(text);
    bench::resetPeakMemory();
    const double before = bench::statusMegabytes("VmRSS:");
    loop.resetLongest();
    const auto started = SteadyClock::now();
    const int posted = loop.postedCount();
    loop.advance(kPoll);            // the poll that notices the copy
    loop.runUntilPosted(posted + 1);  // the intake's end, on the main thread
    const std::chrono::duration<double, std::milli> took = SteadyClock::now() - started;
    state.SetIterationTime(took.count() / 1000);
    intakeMilliseconds.push_back(took.count());
    longestMilliseconds = std::max(
        longestMilliseconds,
        std::chrono::duration<double, std::milli>(loop.longest()).count());
    peakGrowth = std::max(peakGrowth, (bench::statusMegabytes("VmHWM:") - before) /
                                          (static_cast<double>(bytes) / kMegabyte));
  }
  const auto newest = store->fetchRecentClipboard(1, 64);
  if (newest.empty() || !newest.front().content.starts_with(text.substr(0, kNumberDigits))) {
    state.SkipWithError("the last copy was not kept");
    return;
  }
  state.counters["intake_ms"] = bench::percentile(intakeMilliseconds, 0.5);
  state.counters["main_longest_ms"] = longestMilliseconds;
  state.counters["peak_growth_x"] = peakGrowth;
}
BENCHMARK(BM_ClipboardIntake)
    ->ArgNames({"addresses", "MB"})
    ->ArgsProduct({{0, 1}, {1, 10, 100}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
