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

#include "core/store/MivoraStore.h"

namespace {

using namespace mivora;

constexpr std::size_t kEntryCount = 100'000;
constexpr std::size_t kBatchSize = 400;  // what the crawler writes per transaction
// Each entry's content: a few words every document shares, and rarer words drawn from a
// large vocabulary, so a look-up meets both dense and sparse postings.
constexpr std::size_t kCommonContentWords = 8;
constexpr std::size_t kRareContentWords = 16;
constexpr std::size_t kRareVocabulary = 20'000;
constexpr int kLimit = 200;

constexpr std::array<std::string_view, 32> kWords = {
    "invoice", "report",   "tax",     "quarterly", "budget",  "meeting", "notes",    "draft",
    "résumé",  "contract", "summary", "holiday",   "project", "design",  "research", "receipt",
    "plan",    "review",   "travel",  "insurance", "account", "letter",  "proposal", "minutes",
    "photo",   "march",    "client",  "schedule",  "final",   "backup",  "archive",  "taxes"};
constexpr std::array<std::string_view, 6> kExtensions = {"pdf", "txt", "md", "docx", "png", "csv"};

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
  void fill() {
    std::mt19937 random(42);
    std::uniform_int_distribution<std::size_t> word(0, kWords.size() - 1);
    std::uniform_int_distribution<std::size_t> rare(0, kRareVocabulary - 1);
    const std::int64_t generation = store_->nextGeneration();
    std::vector<IndexEntry> batch;
    batch.reserve(kBatchSize);
    for (std::size_t i = 0; i < kEntryCount; ++i) {
      batch.push_back(entry(i, random, word, rare));
      if (batch.size() == kBatchSize) {
        store_->upsert(batch, generation);
        batch.clear();
      }
    }
    store_->upsert(batch, generation);
  }

  static IndexEntry entry(std::size_t index, std::mt19937& random,
                          std::uniform_int_distribution<std::size_t>& word,
                          std::uniform_int_distribution<std::size_t>& rare) {
    const std::string folder =
        "/home/user/" + std::string(kWords[word(random)]) + "/" + std::string(kWords[word(random)]);
    const std::string name = std::string(kWords[word(random)]) + "-" + std::to_string(index) + "." +
                             std::string(kExtensions[index % kExtensions.size()]);
    std::string content;
    for (std::size_t n = 0; n < kCommonContentWords; ++n) {
      content += kWords[word(random)];
      content += ' ';
    }
    for (std::size_t n = 0; n < kRareContentWords; ++n)
      content += "term" + std::to_string(rare(random)) + " ";
    IndexEntry made;
    made.record = FileRecord{.path = folder + "/" + name, .name = name};
    made.text = FileText{.name = name, .path = folder, .content = content};
    return made;
  }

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
constexpr std::array<TermQuery, 6> kTermQueries = {{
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

}  // namespace
