// Cost of code search over a generated index of 100k code chunks (10k Python files of ten
// functions each, named from small word lists so terms meet both dense and sparse postings):
// the answer by symbol, the answer by concept and the "code_search" source's keyword search.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "CallTimes.h"
#include "core/intelligence/CodeSearch.h"
#include "core/store/MivoraStore.h"

namespace {

using namespace mivora;

constexpr int kFiles = 10'000;
constexpr int kChunksPerFile = 10;
constexpr std::size_t kBatchSize = 400;
constexpr std::array<std::string_view, 16> kVerbs = {
    "parse", "load", "save", "fetch", "render", "sign", "encode", "decode",
    "merge", "split", "build", "check", "send", "read", "write", "quote"};
constexpr std::array<std::string_view, 16> kNouns = {
    "date", "user", "token", "header", "message", "profile", "session", "address",
    "string", "config", "record", "image", "cache", "index", "query", "report"};

CodeChunk generatedChunk(std::mt19937& random, int file, int index) {
  const std::string verb(kVerbs[random() % kVerbs.size()]);
  const std::string noun(kNouns[random() % kNouns.size()]);
  const std::string callee =
      std::string(kVerbs[random() % kVerbs.size()]) + "_" + std::string(kNouns[random() % kNouns.size()]);
  const std::string name = verb + "_" + noun + "_" + std::to_string(file % 97);
  const int start = 1 + index * 8;
  const std::string body = "def " + name + "(value, options):\n" +
                           "    result = " + callee + "(value)\n" +
                           "    if not result:\n" +
                           "        return None\n" +
                           "    return result." + noun + "\n";
  return CodeChunk{.language = "python",
                   .kind = CodeChunk::Kind::function,
                   .symbol = name,
                   .signature = "def " + name + "(value, options):",
                   .startLine = start,
                   .endLine = start + 4,
                   .symbolText = name + " " + verb + " " + noun,
                   .identifiers = name + " " + verb + " " + noun + " value options result " + callee,
                   .body = body};
}

MivoraStore& generatedStore() {
  static const std::unique_ptr<MivoraStore> store = [] {
    auto made = std::make_unique<MivoraStore>(std::nullopt);
    std::mt19937 random(7);
    std::vector<IndexEntry> batch;
    for (int file = 0; file < kFiles; ++file) {
      IndexEntry entry;
      entry.record.path = "/home/dev/src/pkg" + std::to_string(file % 50) + "/mod" + std::to_string(file) + ".py";
      entry.record.name = "mod" + std::to_string(file) + ".py";
      entry.record.projectRoot = "/home/dev/src";
      entry.text.name = entry.record.name;
      entry.code.emplace();
      for (int index = 0; index < kChunksPerFile; ++index) {
        entry.code->push_back(generatedChunk(random, file, index));
      }
      batch.push_back(std::move(entry));
      if (batch.size() == kBatchSize) {
        made->upsert(batch, 1);
        batch.clear();
      }
    }
    if (!batch.empty()) made->upsert(batch, 1);
    return made;
  }();
  return *store;
}

void BM_CodeAnswerBySymbol(benchmark::State& state) {
  MivoraStore& store = generatedStore();
  QueryPlan plan;
  plan.source = QueryPlan::Source::code;
  plan.symbol = "parse_date_3";
  plan.wantsUsages = true;
  bench::timeCalls(state, [&] {
    const auto answer = CodeSearch::answer(plan, {}, store);
    return answer ? answer->candidates.size() : 0;
  });
}
BENCHMARK(BM_CodeAnswerBySymbol)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_CodeAnswerByConcept(benchmark::State& state) {
  MivoraStore& store = generatedStore();
  QueryPlan plan;
  plan.source = QueryPlan::Source::code;
  plan.conceptText = "sign in user token";
  bench::timeCalls(state, [&] {
    const auto answer = CodeSearch::answer(plan, {"sign", "token"}, store);
    return answer ? answer->candidates.size() : 0;
  });
}
BENCHMARK(BM_CodeAnswerByConcept)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_CodeSearchSource(benchmark::State& state) {
  MivoraStore& store = generatedStore();
  bench::timeCalls(state, [&] {
    return CodeSearch::candidates({"quote", "header"}, std::nullopt, store, 30).size();
  });
  state.counters["chunks"] = static_cast<double>(store.codeChunkCount());
}
BENCHMARK(BM_CodeSearchSource)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
