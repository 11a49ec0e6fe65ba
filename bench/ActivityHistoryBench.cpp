// The activity history's search as recent items and contextual search ask it: the evidence
// store and the activity timeline each answer their full 5,000 rows, which are turned into
// activities, merged and sorted newest first. Reports p50_ms and p95_ms per search.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CallTimes.h"
#include "core/capture/ActivityHistory.h"

namespace {

using namespace mivora;
using namespace std::chrono_literals;

// More than either read takes, so both answer their limit.
constexpr int kRowsEach = 6000;
// Spread over six days, inside the evidence store's retention.
constexpr auto kSpread = 6 * 24h;

// A history in a temporary folder, filled on first use and removed when the program ends.
class GeneratedHistory {
 public:
  GeneratedHistory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mivora-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    history_ = std::make_shared<ActivityHistory>(
        folder_ / "context-activity.ring", LegacyActivityRing::kSlotCount,
        std::make_shared<EvidenceIndex>(folder_ / "evidence-v1.sqlite"),
        std::make_shared<ActivityStore>(folder_ / "activity.sqlite"));
    fill();
  }
  ~GeneratedHistory() {
    history_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  ActivityHistory& history() { return *history_; }
  Date now() const { return now_; }

 private:
  void fill() {
    std::vector<MivoraEvidenceEvent> events;
    std::vector<ActivityFrame> frames;
    for (int index = 0; index < kRowsEach; ++index) {
      const Date seen = now_ - kSpread * index / kRowsEach;
      const std::string document = "/home/ana/Documents/note-" + std::to_string(index) + ".md";
      MivoraActivity activity{.date = seen,
                              .app = "Text Editor",
                              .runningApps = {"Text Editor", "Terminal", "Files"},
                              .title = "note " + std::to_string(index),
                              .documentPath = document,
                              .kind = MivoraActivity::Kind::opened};
      MivoraEvidenceEvent event = ActivityHistory::event(activity, EvidenceSource::activity);
      event.id = "bench:" + std::to_string(index);
      events.push_back(std::move(event));
      frames.push_back(
          {.time = seen - 1s,
           .app = "Text Editor",
           .title = "note " + std::to_string(index),
           .documentPath = document,
           .text = "quarterly planning notes for the review " + std::to_string(index)});
    }
    history_->evidenceIndex()->record(events, IndexPolicy::defaultPolicy(), now_);
    history_->timeline()->importLegacy(frames);
  }

  std::filesystem::path folder_;
  Date now_ = std::chrono::system_clock::now();
  std::shared_ptr<ActivityHistory> history_;
};

GeneratedHistory& generated() {
  static GeneratedHistory history;
  return history;
}

void BM_ActivityHistorySearch(benchmark::State& state) {
  GeneratedHistory& generatedHistory = generated();
  const IndexPolicy policy = IndexPolicy::defaultPolicy();
  bench::timeCalls(state, [&] {
    return generatedHistory.history()
        .search({"editor", "text"}, std::nullopt, policy, generatedHistory.now())
        .size();
  });
}
BENCHMARK(BM_ActivityHistorySearch)->Unit(benchmark::kMillisecond);

}  // namespace
