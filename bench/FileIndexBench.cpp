// Full-text look-up cost of the file index: every keystroke of a file search asks `matches`
// or `matchesAll`, so the figure that matters is the time per query on a large index.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "GeneratedIndexEntries.h"
#include "core/store/MivoraStore.h"

namespace {

using namespace mivora;
using namespace mivora::bench;

constexpr int kLimit = 200;

// A temporary folder holding one index of generated entries, built on first use and removed
// when the benchmark program ends.
class GeneratedIndex {
 public:
  GeneratedIndex() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mivora-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    store_ = std::make_unique<MivoraStore>(folder_ / "mivora-index.sqlite");
    fill();
  }
  ~GeneratedIndex() {
    store_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  MivoraStore& store() { return *store_; }

 private:
  void fill() { bench::fillGeneratedIndex(*store_, "/home/user"); }

  std::filesystem::path folder_;
  std::unique_ptr<MivoraStore> store_;
};

MivoraStore& index() {
  static GeneratedIndex generated;
  return generated.store();
}

struct TermQuery {
  std::string_view term;
  bool prefix;
};
constexpr std::array<TermQuery, 9> kTermQueries = {{
    {"in", true},          // the first two letters typed: most of the index
    {"re", true},          // begins several common words
    {"pro", true},         // three letters
    {"invoi", true},       // a typed prefix of a common word
    {"quarterly", false},  // a whole common word
    {"resume", false},     // matches through accent folding
    {"term1234", false},   // a rare word, in about 80 entries
    {"term1234", true},    // its prefix also takes term12340 … term12349
    {"xylophone", true},   // no hit at all
}};

void BM_FileIndexMatches(benchmark::State& state) {
  MivoraStore& store = index();
  const TermQuery query = kTermQueries[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(query.term) + (query.prefix ? "*" : ""));
  for (auto _ : state) benchmark::DoNotOptimize(store.matches(query.term, query.prefix, kLimit));
}
BENCHMARK(BM_FileIndexMatches)
    ->DenseRange(0, kTermQueries.size() - 1)
    ->Unit(benchmark::kMillisecond);

// The typo fallback: words one edit away from a misspelled word, for a misspelling of a common
// word, of a rare one and of one whose first letter begins tens of thousands of indexed words.
constexpr std::array<std::string_view, 3> kMisspellings = {"invocie", "quartrely", "term1234x"};

void BM_FileIndexVocabulary(benchmark::State& state) {
  MivoraStore& store = index();
  const std::string_view term = kMisspellings[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(term));
  for (auto _ : state) benchmark::DoNotOptimize(store.vocabulary(term, /*limit=*/5));
}
BENCHMARK(BM_FileIndexVocabulary)
    ->DenseRange(0, kMisspellings.size() - 1)
    ->Unit(benchmark::kMillisecond);

const std::array<std::vector<std::string>, 4> kTerms = {{
    {"tax", "rep"},                   // two common words, the last a prefix
    {"quarterly", "budget", "meet"},  // three common words
    {"invoice", "term77"},            // a common word narrowed by a rare prefix
    {"holiday", "xylo"},              // no hit at all
}};

void BM_FileIndexMatchesAll(benchmark::State& state) {
  MivoraStore& store = index();
  const auto& terms = kTerms[static_cast<std::size_t>(state.range(0))];
  std::string label;
  for (const std::string& term : terms) label += term + " ";
  state.SetLabel(label);
  for (auto _ : state) benchmark::DoNotOptimize(store.matchesAll(terms, kLimit));
}
BENCHMARK(BM_FileIndexMatchesAll)->DenseRange(0, kTerms.size() - 1)->Unit(benchmark::kMillisecond);

// The empty query's recent files: the newest few entries below some folders.
void BM_FileIndexRecentBelowFolders(benchmark::State& state) {
  MivoraStore& store = index();
  const MivoraStore::RecentQuery query{
      .directoriesOnly = false,
      .under = std::vector<std::string>{"/home/user/invoice", "/home/user/report",
                                        "/home/user/tax"},
      .limit = 12};
  for (auto _ : state) benchmark::DoNotOptimize(store.recent(query));
}
BENCHMARK(BM_FileIndexRecentBelowFolders)->Unit(benchmark::kMillisecond);

}  // namespace
