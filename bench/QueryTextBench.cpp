// Cost of the query text primitives on typical short queries: every keystroke tokenises the
// query, and typo correction measures the distance from each long query word to each
// vocabulary word of the same first character.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "core/understanding/analysis/QueryAnalyzer.h"
#include "core/understanding/analysis/QueryText.h"

namespace {

using namespace mivora;

constexpr std::array<std::string_view, 6> kQueries = {"open report.pdf, then (quickly) send it!",
                                                      "screenshots from yesterday",
                                                      "Bob's invocie from last week in Preview",
                                                      "what was I reading before the standup",
                                                      "résumé draft v2.docx",
                                                      "the pdf Ana sent me about the Q3 budget"};

void BM_Tokenize(benchmark::State& state) {
  const std::string_view query = kQueries[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(query));
  for (auto _ : state) benchmark::DoNotOptimize(QueryAnalyzer::tokenize(query));
}
BENCHMARK(BM_Tokenize)->DenseRange(0, kQueries.size() - 1);

struct WordPair {
  std::string_view typed;
  std::string_view known;
};

// A typo against its word, ASCII and accented, of the lengths typo correction measures.
constexpr std::array<WordPair, 4> kPairs = {{{"invocie", "invoice"},
                                             {"photshop", "photoshop"},
                                             {"calender", "calendar"},
                                             {"resumé", "résumé"}}};

void BM_DamerauDistance(benchmark::State& state) {
  const WordPair pair = kPairs[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(pair.typed) + " / " + std::string(pair.known));
  for (auto _ : state) {
    benchmark::DoNotOptimize(QueryAnalyzer::damerauDistance(pair.typed, pair.known));
  }
}
BENCHMARK(BM_DamerauDistance)->DenseRange(0, kPairs.size() - 1);

void BM_QueryTextContains(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string_view query : kQueries) {
      benchmark::DoNotOptimize(QueryText::contains(query, "the q3 budget"));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kQueries.size()));
}
BENCHMARK(BM_QueryTextContains);

}  // namespace
