// Cost of name matching per candidate: every keystroke scores each application and file name
// of a source, so the figure that matters is the time per name.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/FuzzyMatcher.h"

namespace {

using namespace mivora;

constexpr std::size_t kNameCount = 10'000;

// Application-like and file-like names from fixed word lists, with a fixed seed so every run
// scores the same names.
std::vector<std::string> generatedNames() {
  static constexpr std::array<std::string_view, 24> kWords = {
      "Google",  "Chrome",     "Visual",    "Studio", "Code",     "Adobe",  "Photoshop", "Activity",
      "Monitor", "Notes",      "Quarterly", "Report", "invoice",  "résumé", "Café",      "Meeting",
      "draft",   "Screenshot", "Budget",    "Straße", "Terminal", "System", "Settings",  "Outlook"};
  static constexpr std::array<std::string_view, 8> kSuffixes = {"",     "",      ".pdf",   ".docx",
                                                                ".png", " 2024", "_final", ".app"};
  std::mt19937 random(42);
  std::uniform_int_distribution<std::size_t> wordCount(1, 4);
  std::uniform_int_distribution<std::size_t> word(0, kWords.size() - 1);
  std::uniform_int_distribution<std::size_t> suffix(0, kSuffixes.size() - 1);
  std::vector<std::string> names;
  names.reserve(kNameCount);
  for (std::size_t i = 0; i < kNameCount; ++i) {
    std::string name;
    for (std::size_t n = wordCount(random); n > 0; --n) {
      if (!name.empty()) name += random() % 3 == 0 ? "-" : " ";
      name += kWords[word(random)];
    }
    names.push_back(name + std::string(kSuffixes[suffix(random)]));
  }
  return names;
}

const std::vector<std::string>& names() {
  static const std::vector<std::string> list = generatedNames();
  return list;
}

void reportPerName(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kNameCount));
  state.counters["perName"] = benchmark::Counter(
      static_cast<double>(kNameCount),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Queries that end in different rules: a prefix, a typo, reordered words, scattered letters.
constexpr std::array<std::string_view, 5> kQueries = {"goo", "photshop", "monitor activity", "vsc",
                                                      "résu"};

void BM_FuzzyScore(benchmark::State& state) {
  const FuzzyMatcher matcher;
  const std::string_view query = kQueries[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(query));
  for (auto _ : state) {
    for (const std::string& name : names()) benchmark::DoNotOptimize(matcher.score(name, query));
  }
  reportPerName(state);
}
BENCHMARK(BM_FuzzyScore)->DenseRange(0, kQueries.size() - 1)->Unit(benchmark::kMillisecond);

void BM_FuzzyMatchesInitials(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& name : names()) {
      benchmark::DoNotOptimize(FuzzyMatcher::matchesInitials(name, "vsc"));
    }
  }
  reportPerName(state);
}
BENCHMARK(BM_FuzzyMatchesInitials)->Unit(benchmark::kMillisecond);

void BM_FuzzyEditDistance(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& name : names()) {
      benchmark::DoNotOptimize(FuzzyMatcher::editDistance(name, "Photoshop.app"));
    }
  }
  reportPerName(state);
}
BENCHMARK(BM_FuzzyEditDistance)->Unit(benchmark::kMillisecond);

}  // namespace
