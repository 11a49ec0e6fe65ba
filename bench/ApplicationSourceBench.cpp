// What the application source costs as the user types: the "app_launcher" capability's fetch
// over 300 installed applications (300 generated desktop entries read through the live
// catalogue), ten of them running. Reported: the first fetch, which scans the catalogue
// (counter first_scan_ms), and the median and 95th percentile of the warm fetches that follow
// (p50_ms, p95_ms). HOME and the XDG folders point into a temporary folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/context/LiveServices.h"
#include "core/model/UserSettings.h"
#include "core/sources/ApplicationCandidateProvider.h"
#include "core/sources/ApplicationLauncherCapability.h"
#include "core/understanding/planning/LiveAppCatalog.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/InMemoryDefaultsStore.h"
#include "platform/linux/DesktopEntryApplications.h"

namespace {

using namespace mivora;
namespace fs = std::filesystem;

constexpr int kApplications = 300;
constexpr int kRunning = 10;
constexpr int kIterations = 2000;

std::string idOf(int number) { return "org.example.App" + std::to_string(number); }

// A temporary home whose data folders hold the generated entries, and nothing else.
fs::path isolatedHomeWithEntries() {
  std::string pattern = (fs::temp_directory_path() / "mivora-bench-apps-XXXXXX").string();
  const fs::path root = mkdtemp(pattern.data());
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "home/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "home/.cache").c_str(), 1);
  setenv("XDG_STATE_HOME", (root / "home/.local/state").c_str(), 1);
  setenv("XDG_DATA_DIRS", (root / "system").c_str(), 1);
  const fs::path folder = root / "system/applications";
  fs::create_directories(folder);
  for (int number = 0; number < kApplications; ++number) {
    std::ofstream(folder / (idOf(number) + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=Application " << number
        << "\nName[de]=Anwendung " << number << "\nExec=app" << number
        << "\nMimeType=text/plain;\n";
  }
  return root;
}

double percentile(std::vector<double> values, double fraction) {
  std::ranges::sort(values);
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

double millisecondsOf(const auto& work) {
  const auto started = std::chrono::steady_clock::now();
  work();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  return took.count();
}

void BM_ApplicationLauncherFetch(benchmark::State& state) {
  const fs::path root = isolatedHomeWithEntries();
  const auto settings = std::make_shared<UserSettings>(std::make_shared<InMemoryDefaultsStore>(),
                                                      std::make_shared<FakeLoginItemService>());
  const auto applications = std::make_shared<DesktopEntryApplications>(std::vector<fs::path>{});
  std::vector<InstalledApplication> running;
  for (const auto& application : applications->installed()) {
    if (running.size() < kRunning) running.push_back(application);
  }
  auto catalogue = std::make_shared<LiveAppCatalog>(LiveAppCatalog::Environment{
      .discover =
          [applications] { return LiveAppCatalog::entriesFrom(applications->installed(), {}); },
      .runInBackground = [](std::function<void()> task) { task(); },
      .now = [] { return Clock::shared()->now(); },
  });
  auto services = LiveServices::applicationServices();
  services.onDeviceModelEnabled = [settings] { return settings->appleIntelligenceEnabled(); };
  services.catalogue = catalogue;
  services.runningApplications = [running] { return running; };
  const auto provider = std::make_shared<ApplicationCandidateProvider>(services);
  const ApplicationLauncherCapability capability([provider] { return provider; }, settings);
  const SearchIntent intent({.keywords = {"application"}, .rawQuery = "application"});
  const auto fetch = [&] {
    const auto candidates = capability.fetchCandidates("application", intent, {}, {}, {});
    if (candidates.size() != kApplications) state.SkipWithError("wrong number of applications");
    benchmark::DoNotOptimize(candidates);
  };

  const double firstScan = millisecondsOf(fetch);
  std::vector<double> milliseconds;
  milliseconds.reserve(kIterations);
  for (auto _ : state) milliseconds.push_back(millisecondsOf(fetch));
  state.counters["first_scan_ms"] = firstScan;
  state.counters["p50_ms"] = percentile(milliseconds, 0.50);
  state.counters["p95_ms"] = percentile(milliseconds, 0.95);
  state.SetLabel("app_launcher, 300 applications, 10 running");
  fs::remove_all(root);
}
BENCHMARK(BM_ApplicationLauncherFetch)->Iterations(kIterations)->Unit(benchmark::kMillisecond);

}  // namespace
