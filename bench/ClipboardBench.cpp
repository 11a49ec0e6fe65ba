// What the clipboard source costs per search: `ClipboardCandidateProvider::fetchCandidates` over
// a full history (100 copies of 10 KB each) in a data store on disk, reported as the median and
// 95th percentile of single calls (counters p50_ms and p95_ms). Everything lives in a temporary
// home.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Percentile.h"
#include "app/context/LiveServices.h"
#include "core/capture/CapturePrivacyGate.h"
#include "core/model/MivoraDataStore.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "core/sources/ClipboardCandidateProvider.h"
#include "platform/FrontmostApp.h"
#include "platform/Pasteboard.h"
#include "platform/WindowDocuments.h"

namespace {

using namespace mivora;
namespace fs = std::filesystem;

constexpr std::size_t kCopies = ClipboardCandidateProvider::kMaxEntries;
constexpr std::size_t kCopyBytes = 10 * 1024;
constexpr int kIterations = 300;

// Ten kilobytes of prose-like text, different for every copy.
std::string copyText(std::size_t number) {
  std::string text = "Copy " + std::to_string(number) + ": meeting notes and figures\n";
  while (text.size() < kCopyBytes) {
    text += "line " + std::to_string(text.size()) + " of the pasted report, quarterly budget\n";
  }
  text.resize(kCopyBytes);
  return text;
}

// A temporary home whose data store holds the full history; removed when the program ends.
class FilledHistory {
 public:
  FilledHistory() {
    std::string pattern = (fs::temp_directory_path() / "mivora-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    setenv("HOME", (folder_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ / "home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_ / "home/.local/share").c_str(), 1);
    auto store = std::make_shared<MivoraDataStore>(folder_ / "mivora.sqlite",
                                                   std::make_shared<SystemClock>());
    for (std::size_t n = 0; n < kCopies; ++n) {
      store->recordClipboard(copyText(n), "Text Editor", std::nullopt, std::nullopt, kCopies);
    }
    store_ = std::move(store);
  }
  ~FilledHistory() {
    store_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  const std::shared_ptr<MivoraDataStore>& store() const { return store_; }

 private:
  fs::path folder_;
  std::shared_ptr<MivoraDataStore> store_;
};

void BM_ClipboardFetchCandidates(benchmark::State& state) {
  const FilledHistory history;
  const auto provider =
      std::make_shared<ClipboardCandidateProvider>(ClipboardCandidateProvider::Services{
          .settings = UserSettings::shared(),
          .store = history.store(),
          .clock = std::make_shared<SystemClock>(),
          .pasteboard = [] { return Pasteboard::shared(); },
          .frontmost = FrontmostApp::shared(),
          .gate = []() -> const CapturePrivacyGate& { return LiveServices::privacyGate(); },
          .documents = WindowDocuments::shared()});
  if (provider->fetchCandidates().size() != kCopies) {
    state.SkipWithError("the history did not hold every copy");
    return;
  }
  std::vector<double> milliseconds;
  milliseconds.reserve(kIterations);
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(provider->fetchCandidates());
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - started;
    milliseconds.push_back(took.count());
  }
  state.counters["p50_ms"] = bench::percentile(milliseconds, 0.50);
  state.counters["p95_ms"] = bench::percentile(milliseconds, 0.95);
}
BENCHMARK(BM_ClipboardFetchCandidates)->Iterations(kIterations)->Unit(benchmark::kMillisecond);

}  // namespace
