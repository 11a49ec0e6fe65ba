// Cost of the lexical rank pass: every keystroke ranks all merged candidates, so the figures
// that matter are the whole pass over a large list and the time per candidate.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/ranking/RankerSemantics.h"
#include "core/ranking/RankingWeights.h"
#include "core/ranking/SearchRanker.h"

namespace {

using namespace mivora;

constexpr std::size_t kCandidateCount = 5'000;
const Date kNow = dateFromSecondsSince1970(1'700'000'000);

// File candidates from fixed word lists with a fixed seed, so every run ranks the same list;
// some carry a content score, a download source or usage, as index results do.
std::vector<SearchCandidate> generatedCandidates() {
  static constexpr std::array<std::string_view, 20> kWords = {
      "quarterly",  "report", "invoice",  "budget", "meeting", "notes",   "draft",
      "résumé",     "final",  "tetris",   "game",   "plan",    "summary", "photo",
      "Screenshot", "march",  "contract", "design", "review",  "2024"};
  static constexpr std::array<std::string_view, 6> kExtensions = {".pdf", ".docx", ".png",
                                                                  ".txt", ".md",   ""};
  static constexpr std::array<std::string_view, 5> kFolders = {"Documents", "Downloads", "Desktop",
                                                               "Projects/app", "Documents/Work"};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> wordCount(1, 4);
  std::uniform_int_distribution<std::size_t> ageHours(0, 24 * 120);
  std::vector<SearchCandidate> candidates;
  candidates.reserve(kCandidateCount);
  for (std::size_t i = 0; i < kCandidateCount; ++i) {
    std::string name;
    for (std::size_t n = wordCount(random); n > 0; --n) {
      if (!name.empty()) name += random() % 3 == 0 ? "-" : " ";
      name += kWords[random() % kWords.size()];
    }
    name += kExtensions[random() % kExtensions.size()];
    const std::string path =
        "/home/bench/" + std::string(kFolders[random() % kFolders.size()]) + "/" + name;
    SearchCandidate::Fields fields{.id = path,
                                   .type = SearchCandidateType::file,
                                   .title = name,
                                   .path = Url::fromFilePath(path),
                                   .modifiedAt = kNow - std::chrono::hours(ageHours(random))};
    if (i % 4 == 0) fields.metadata["contentMatchScore"] = "0.42";
    if (i % 7 == 0) fields.metadata["domain"] = "mail.example.com";
    candidates.emplace_back(std::move(fields));
  }
  return candidates;
}

const std::vector<SearchCandidate>& candidates() {
  static const std::vector<SearchCandidate> list = generatedCandidates();
  return list;
}

SearchContext benchContext() {
  SearchContext context;
  context.referenceDate = kNow;
  context.frontmostAppName = "Text Editor";
  context.activeWorkspacePath = "/home/bench/Projects/app";
  for (std::size_t i = 0; i < candidates().size(); i += 50) {
    context.usageCounts[candidates()[i].id()] = static_cast<std::int64_t>(i % 12);
    context.usageLastOpened[candidates()[i].id()] = kNow - std::chrono::hours(i);
  }
  context.queryAffinity[candidates()[3].id()] = 0.4;
  return context;
}

RankerSemantics semantics(bool active) {
  return {.isEnabled = [active] { return active; },
          .isAvailable = [active] { return active; },
          .similarity = [](std::string_view, std::string_view) { return 0.5; }};
}

void reportPerCandidate(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCandidateCount));
  state.counters["perCandidate"] = benchmark::Counter(
      static_cast<double>(kCandidateCount),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Argument: 0 lexical only, 1 with the semantic pass (a constant similarity, so the figure is
// the ranker's own second pass, not an embedding's cost).
void BM_RankThreeKeywords(benchmark::State& state) {
  const bool semantic = state.range(0) == 1;
  const SearchRanker ranker(kLauncherRankingWeights, semantics(semantic));
  const SearchIntent intent(SearchIntent::Arguments{.keywords = {"quarterly", "budget", "report"},
                                                    .rawQuery = "quarterly budget report"});
  const SearchContext context = benchContext();
  state.SetLabel(semantic ? "semantic" : "lexical");
  for (auto _ : state) {
    benchmark::DoNotOptimize(ranker.rank(candidates(), intent, context, semantic));
  }
  reportPerCandidate(state);
}
BENCHMARK(BM_RankThreeKeywords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RankWithoutKeywords(benchmark::State& state) {
  const SearchRanker ranker(kLauncherRankingWeights, semantics(false));
  const SearchIntent intent(SearchIntent::Arguments{.rawQuery = "recent"});
  const SearchContext context = benchContext();
  for (auto _ : state) benchmark::DoNotOptimize(ranker.rank(candidates(), intent, context, false));
  reportPerCandidate(state);
}
BENCHMARK(BM_RankWithoutKeywords)->Unit(benchmark::kMillisecond);

}  // namespace
