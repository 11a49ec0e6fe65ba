// What the window source costs per search: `WindowCandidateProvider::fetchCandidates` over 20
// windows of a fake desktop, each holding a tab bar of 50 tabs (with addresses) beside a page
// area it must not enter. Reported: the median and 95th percentile of a fresh walk (p50_ms,
// p95_ms; the clock moves past the cache's lifetime before each) and of a fetch the cache
// answers (cached_p50_ms, cached_p95_ms). Nothing is written: observations are dropped.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Percentile.h"
#include "core/runtime/Clock.h"
#include "core/sources/WindowCandidateProvider.h"
#include "platform/fake/FakeAccessibilityTree.h"

namespace {

using namespace mivora;
using A = AccessibilityElement::Attribute;

constexpr int kWindows = 20;
constexpr int kTabsPerWindow = 50;
constexpr int kIterations = 300;

double millisecondsOf(const auto& work) {
  const auto started = std::chrono::steady_clock::now();
  work();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  return took.count();
}

// A browser-like window: toolbar buttons, a tab group of tabs with addresses, a page area.
std::shared_ptr<FakeAccessibilityElement> browserWindow(int number) {
  auto window = std::make_shared<FakeAccessibilityElement>(
      FakeAccessibilityElement::Attributes{{A::role, "AXWindow"}});
  const auto toolbar = window->add({{A::role, "AXToolbar"}});
  for (const char* button : {"Back", "Forward", "Reload"}) {
    toolbar->add({{A::role, "AXButton"}, {A::title, button}});
  }
  const auto group = window->add({{A::role, "AXTabGroup"}, {A::roleDescription, "tab group"}});
  for (int tab = 0; tab < kTabsPerWindow; ++tab) {
    const std::string name = "Page " + std::to_string(number) + "." + std::to_string(tab);
    group->add({{A::role, "AXRadioButton"}, {A::subrole, "AXTabButton"}, {A::title, name},
                {A::description, "tab"},
                {A::value, "https://example.org/" + std::to_string(number) + "/" +
                               std::to_string(tab)}});
  }
  const auto page = window->add({{A::role, "AXWebArea"}});
  for (int paragraph = 0; paragraph < 200; ++paragraph) page->add({{A::role, "AXStaticText"}});
  return window;
}

void BM_WindowSourceFetch(benchmark::State& state) {
  auto tree = std::make_shared<FakeAccessibilityTree>();
  std::vector<DesktopWindow> windows;
  for (int number = 0; number < kWindows; ++number) {
    const auto id = static_cast<std::uint32_t>(number + 1);
    windows.push_back({.id = id, .applicationId = "org.example.Browser",
                       .applicationName = "Browser", .processId = 100,
                       .title = "Window " + std::to_string(number)});
    tree->windows[id] = browserWindow(number);
  }
  const auto clock = std::make_shared<ManualClock>();
  WindowCandidateProvider provider({
      .windows = [windows] { return windows; },
      .accessibility = [tree] { return tree; },
      .trusted = [] { return true; },
      .storedObservations = [] { return std::vector<WindowObservation>{}; },
      .recordObservations = [](auto) {},
      .policy = [] { return IndexPolicy::defaultPolicy(); },
      .clock = clock,
  });
  const SearchIntent intent({});
  const auto fetch = [&] {
    const auto candidates = provider.fetchCandidates(intent);
    if (candidates->size() != kWindows * (1 + kTabsPerWindow)) {
      state.SkipWithError("wrong number of windows and tabs");
    }
    benchmark::DoNotOptimize(candidates);
  };

  std::vector<double> walks;
  std::vector<double> cached;
  for (auto _ : state) {
    clock->advance(WindowCandidateProvider::kCacheLifetime + std::chrono::seconds(1));
    walks.push_back(millisecondsOf(fetch));
    cached.push_back(millisecondsOf(fetch));
  }
  state.counters["p50_ms"] = bench::percentile(walks, 0.50);
  state.counters["p95_ms"] = bench::percentile(walks, 0.95);
  state.counters["cached_p50_ms"] = bench::percentile(cached, 0.50);
  state.counters["cached_p95_ms"] = bench::percentile(cached, 0.95);
  state.SetLabel("20 windows x 50 tabs");
}
BENCHMARK(BM_WindowSourceFetch)->Iterations(kIterations)->Unit(benchmark::kMillisecond);

}  // namespace
