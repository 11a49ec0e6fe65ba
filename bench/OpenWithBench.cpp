// What an "open X with Y" request costs: the "open_with" capability's fetch against a file index
// of 50k generated entries, the application resolved among 300 applications (a browser among
// them). Reported as the median and 95th percentile of single calls (counters p50_ms and
// p95_ms).
//
// The generated entries are rows only, with no files behind them, so each file lookup ends by
// checking all of its scored records on disk and finding none: the upper bound of that step.
// The browser then falls back to its web row, the editor answers nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "GeneratedIndexEntries.h"
#include "Percentile.h"
#include "core/files/FileCandidateProvider.h"
#include "core/sources/OpenWithCapability.h"

namespace {

using namespace mivora;
using namespace mivora::bench;
namespace fs = std::filesystem;

constexpr std::size_t kIndexedFiles = 50'000;
constexpr int kApplications = 300;
constexpr int kIterations = 200;

// The requests asked in turn: application text and target.
const std::vector<std::pair<std::string, std::string>> kRequests = {
    {"Text Editor", "quarterly report"},
    {"text", "invoice"},
    {"Firefox ESR", "budget meeting"},
    {"writer", "term1234"},
};

// A temporary folder with the generated index, removed when the benchmark program ends.
class Workspace {
 public:
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "mivora-bench-openwith-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    MivoraStore store(database());
    fillGeneratedIndex(store, home().string(), kIndexedFiles);
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path database() const { return folder_ / "mivora-index.sqlite"; }
  fs::path home() const { return folder_ / "home"; }

 private:
  fs::path folder_;
};

SearchCandidate application(const std::string& title, const std::string& id) {
  SearchCandidate::Fields fields;
  fields.id = "app::" + id;
  fields.type = SearchCandidateType::application;
  fields.title = title;
  fields.appBundleIdentifier = id;
  fields.path = Url::fromFilePath("/usr/share/applications/" + id + ".desktop");
  return SearchCandidate(std::move(fields));
}

// Generated applications, with the named ones last so every resolution reads the whole list.
std::vector<SearchCandidate> applications() {
  std::vector<SearchCandidate> list;
  for (int number = 0; number < kApplications; ++number) {
    list.push_back(application("Application " + std::to_string(number),
                               "org.example.App" + std::to_string(number)));
  }
  list.push_back(application("Text Editor", "org.gnome.TextEditor"));
  list.push_back(application("LibreOffice Writer", "libreoffice-writer"));
  list.push_back(application("Firefox ESR", "firefox-esr"));
  return list;
}

void BM_OpenWithFetchCandidates(benchmark::State& state) {
  static const Workspace workspace;
  FileCandidateProvider::Environment environment;
  environment.clock = Clock::shared();
  environment.settings = UserSettings::shared();
  environment.home = workspace.home();
  environment.dataFolder = workspace.home();
  environment.makeWatcher = [](auto&&...) { return std::unique_ptr<FileSystemWatcher>(); };
  environment.crawler = [](auto&&...) { return FileIndexer::Result{}; };
  FileCandidateProvider provider(std::nullopt, workspace.database(),
                                 IndexPolicy::defaultPolicy(), std::move(environment));
  provider.prepareIndex();
  while (!provider.isIndexed()) std::this_thread::yield();

  const OpenWithCapability capability({
      .applications = [list = applications()](const SearchIntent&) { return list; },
      .tabs = [](const std::string&) { return std::vector<SearchCandidate>{}; },
      .files = [&provider](const SearchIntent& intent,
                           std::stop_token stop) { return provider.fetchCandidates(intent, stop); },
  });

  std::vector<double> milliseconds;
  milliseconds.reserve(kIterations);
  std::size_t next = 0;
  for (auto _ : state) {
    const auto& [app, target] = kRequests[next++ % kRequests.size()];
    const CapabilitySlots slots = {{"app", app}, {"target", target}};
    const auto started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(
        capability.fetchCandidates("", SearchIntent({}), slots, SearchContext{}, {}));
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - started;
    milliseconds.push_back(took.count());
  }
  state.counters["p50_ms"] = percentile(milliseconds, 0.50);
  state.counters["p95_ms"] = percentile(milliseconds, 0.95);
}
BENCHMARK(BM_OpenWithFetchCandidates)->Iterations(kIterations)->Unit(benchmark::kMillisecond);

}  // namespace
