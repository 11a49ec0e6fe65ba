// The evidence store and joins at their sizes: a store full to its cap (100,000 rows over its
// 7 days) searched while the user types, a burst of records written as one list, and two
// sets of 2,000 records joined in time.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "CallTimes.h"
#include "core/capture/EvidenceIndex.h"
#include "core/capture/EvidenceJoinEngine.h"

namespace {

using namespace mivora;
using namespace std::chrono_literals;

constexpr std::size_t kStoredRows = 100'000;
constexpr std::size_t kListRecords = 10'000;
constexpr std::size_t kJoinSide = 2'000;
constexpr std::size_t kRareVocabulary = 20'000;
const Date kNow = dateFromSecondsSince1970(1'750'000'000);

constexpr std::array<std::string_view, 6> kApps = {"Firefox", "Text Editor", "Terminal",
                                                   "Mail",    "Calendar",    "Files"};
constexpr std::array<std::string_view, 16> kWords = {
    "invoice", "report", "budget",  "meeting", "notes",  "draft",  "review", "Résumé",
    "release", "café",   "ÉCOLE",   "design",  "client", "travel", "backup", "quarter"};

std::filesystem::path temporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mivora-bench-XXXXXX").string();
  return mkdtemp(pattern.data());
}

// Records spread evenly over the last `span`, newest first, with titles from the common words
// and a rare word each.
std::vector<MivoraEvidenceEvent> generatedRecords(std::size_t count, std::chrono::seconds span,
                                                  std::string_view prefix) {
  std::mt19937 random(42);
  std::uniform_int_distribution<std::size_t> word(0, kWords.size() - 1);
  std::uniform_int_distribution<std::size_t> rare(0, kRareVocabulary - 1);
  const auto step = std::chrono::duration_cast<Date::duration>(span) / static_cast<long>(count);
  std::vector<MivoraEvidenceEvent> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string document = "/home/user/Documents/" + std::string(kWords[word(random)]) +
                                 "-" + std::to_string(i) + ".txt";
    records.push_back(MivoraEvidenceEvent::normalized({
        .id = std::string(prefix) + std::to_string(i),
        .start = kNow - 1s - step * static_cast<long>(i),
        .kind = MivoraActivity::Kind::opened,
        .resourceType = SearchCandidateType::file,
        .resourceID = document,
        .appName = std::string(kApps[i % kApps.size()]),
        .title = std::string(kWords[word(random)]) + " " + std::string(kWords[word(random)]) +
                 " rare" + std::to_string(rare(random)),
        .documentPath = document,
        .source = EvidenceSource::mivoraAction,
        .strength = EvidenceStrength::explicitMivoraOpen,
    }));
  }
  return records;
}

// One store full to its cap, built on first use.
class GeneratedStore {
 public:
  GeneratedStore() : folder_(temporaryFolder()) {
    index_ = std::make_unique<EvidenceIndex>(folder_ / "evidence-v1.sqlite");
    index_->record(generatedRecords(kStoredRows, EvidenceIndex::kDefaultRetention - 1min, "row"),
                   IndexPolicy::defaultPolicy(), kNow);
  }
  ~GeneratedStore() {
    index_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  EvidenceIndex& index() { return *index_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<EvidenceIndex> index_;
};

GeneratedStore& store() {
  static GeneratedStore generated;
  return generated;
}

void queryTerms(benchmark::State& state, std::set<std::string> terms) {
  EvidenceIndex& index = store().index();
  const EvidenceQuery query{.terms = std::move(terms), .limit = 200};
  bench::timeCalls(state, [&] { return index.query(query, IndexPolicy::defaultPolicy(), kNow).size(); });
}

// Common words: the answer fills its limit from the newest rows.
void BM_EvidenceQueryThreeCommonTerms(benchmark::State& state) {
  queryTerms(state, {"budget", "cafe", "resume"});
}
// Words no row holds: every row of the week goes through the folded prefilter.
void BM_EvidenceQueryThreeAbsentTerms(benchmark::State& state) {
  queryTerms(state, {"zeppelin", "éclair", "quokka"});
}

void BM_EvidenceListWrite(benchmark::State& state) {
  const auto records = generatedRecords(kListRecords, 6h, "write");
  const std::filesystem::path folder = temporaryFolder();
  std::size_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    EvidenceIndex index(folder / "evidence-v1.sqlite");
    index.count();  // opened outside the timing
    state.ResumeTiming();
    index.record(records, IndexPolicy::defaultPolicy(), kNow);
    written += records.size();
  }
  state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(written),
                                                       benchmark::Counter::kIsRate);
  std::filesystem::remove_all(folder);
}

class FixedRecords final : public EvidenceProvider {
 public:
  FixedRecords(std::vector<MivoraEvidenceEvent> anchors, std::vector<MivoraEvidenceEvent> targets)
      : anchors_(std::move(anchors)), targets_(std::move(targets)) {}
  std::vector<MivoraEvidenceEvent> query(const EvidenceQuery& plan) override {
    return plan.activities.contains(MivoraActivity::Kind::observed) ? anchors_ : targets_;
  }

 private:
  std::vector<MivoraEvidenceEvent> anchors_, targets_;
};

void BM_EvidenceJoin2000x2000(benchmark::State& state) {
  auto anchors = generatedRecords(kJoinSide, 24h, "anchor");
  for (auto& anchor : anchors) {
    anchor.kind = MivoraActivity::Kind::observed;
    anchor.end = anchor.start + 10min;
  }
  const EvidenceJoinEngine engine(
      {std::make_shared<FixedRecords>(anchors, generatedRecords(kJoinSide, 24h, "target"))});
  const auto plan = EvidenceJoinPlan::normalized(
      {.anchor = {.activities = {MivoraActivity::Kind::observed}},
       .target = {.activities = {MivoraActivity::Kind::opened}},
       .relation = EvidenceJoinPlan::Relation::around,
       .beforeWindow = 300,
       .afterWindow = 300});
  bench::timeCalls(state, [&] { return engine.execute(plan).size(); });
}

}  // namespace

BENCHMARK(BM_EvidenceQueryThreeCommonTerms)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_EvidenceQueryThreeAbsentTerms)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_EvidenceListWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EvidenceJoin2000x2000)->Unit(benchmark::kMillisecond)->Iterations(20);
