// The live contextual readers over a generated home: a 30-day activity timeline of 10-second
// samples, 8 hours a day (86,400 frames), and 100,000 evidence records over the last week.
// Reports p50_ms and p95_ms per read: the activity history over the last two hours without
// terms, and the timeline's segments holding one term over the last seven days.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CallTimes.h"
#include "app/context/LiveContextReaders.h"
#include "core/capture/ActivityHistory.h"
#include "core/model/UserSettings.h"

namespace {

using namespace mivora;
using namespace std::chrono_literals;

constexpr int kDays = 30;
constexpr int kSamplesPerDay = 8 * 360;  // 8 hours of 10-second samples
constexpr int kSamplesPerPlace = 30;     // five minutes at one place
constexpr int kEvidenceRows = 100'000;
constexpr auto kEvidenceSpread = 7 * 24h - 1h;

// The home in a temporary folder, filled on first use and removed when the program ends. The
// shared timeline and history are this home's.
class GeneratedHome {
 public:
  GeneratedHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mivora-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    for (const auto& [name, path] :
         {std::pair{"HOME", "home"}, {"XDG_DATA_HOME", "home/.local/share"},
          {"XDG_CONFIG_HOME", "home/.config"}, {"XDG_CACHE_HOME", "home/.cache"},
          {"XDG_STATE_HOME", "home/.local/state"}}) {
      std::filesystem::create_directories(folder_ / path);
      setenv(name, (folder_ / path).c_str(), 1);
    }
    timeline_ = std::make_shared<ActivityStore>(folder_ / "activity.sqlite");
    history_ = std::make_shared<ActivityHistory>(
        folder_ / "context-activity.ring", LegacyActivityRing::kSlotCount,
        std::make_shared<EvidenceIndex>(folder_ / "evidence-v1.sqlite"), timeline_);
    fillTimeline();
    fillEvidence();
    readers_ = LiveContextReaders::make({.history = [this] { return history_; },
                                         .timeline = [this] { return timeline_; }});
  }
  ~GeneratedHome() {
    history_.reset();
    timeline_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  const ContextSourceReaders& readers() const { return readers_; }
  Date now() const { return now_; }

 private:
  // Working days of 9 to 17 o'clock, the last ending an hour before now; every five minutes
  // another place: a project in an editor, a page in a browser, a document in a writer.
  void fillTimeline() {
    const Date firstDay = now_ - 1h - 8h - (kDays - 1) * 24h;
    for (int day = 0; day < kDays; ++day) {
      for (int sample = 0; sample < kSamplesPerDay; ++sample) {
        const int place = (day * kSamplesPerDay + sample) / kSamplesPerPlace;
        timeline_->record(frame(place, firstDay + day * 24h + sample * 10s));
      }
    }
  }

  static ActivityFrame frame(int place, Date time) {
    const std::string number = std::to_string(place % 97);
    const std::string topic = place % 10 == 0 ? "budget forecast" : "release notes";
    switch (place % 3) {
      case 0:
        return {.time = time, .app = "Code", .title = "main.cpp — project-" + number,
                .projectRoot = "/home/ana/src/project-" + number,
                .text = "struct Parser " + topic + " while reading the tokens"};
      case 1:
        return {.time = time, .app = "Firefox", .title = "Page " + number,
                .url = "https://site-" + number + ".example.com/article",
                .text = "An article about " + topic + " and how teams plan their week"};
      default:
        return {.time = time, .app = "Text Editor", .title = "note-" + number + ".md",
                .documentPath = "/home/ana/Documents/note-" + number + ".md",
                .text = "Meeting notes: " + topic + ", action items, owners"};
    }
  }

  void fillEvidence() {
    std::vector<MivoraEvidenceEvent> events;
    events.reserve(kEvidenceRows);
    for (int index = 0; index < kEvidenceRows; ++index) {
      const MivoraActivity activity{
          .date = now_ - kEvidenceSpread * index / kEvidenceRows,
          .app = "Text Editor",
          .runningApps = {"Text Editor", "Terminal", "Files"},
          .title = "note " + std::to_string(index),
          .documentPath = "/home/ana/Documents/note-" + std::to_string(index) + ".md",
          .kind = MivoraActivity::Kind::opened};
      MivoraEvidenceEvent event = ActivityHistory::event(activity, EvidenceSource::activity);
      event.id = "bench:" + std::to_string(index);
      events.push_back(std::move(event));
    }
    history_->evidenceIndex()->record(events, IndexPolicy::defaultPolicy(), now_);
  }

  std::filesystem::path folder_;
  Date now_ = std::chrono::system_clock::now();
  std::shared_ptr<ActivityStore> timeline_;
  std::shared_ptr<ActivityHistory> history_;
  ContextSourceReaders readers_;
};

GeneratedHome& generated() {
  static GeneratedHome home;
  return home;
}

void BM_LiveActivityLastTwoHours(benchmark::State& state) {
  const GeneratedHome& home = generated();
  const IndexPolicy policy = IndexPolicy::fromSettings(*UserSettings::shared());
  const DateInterval lastTwoHours{home.now() - 2h, home.now()};
  bench::timeCalls(state, [&] {
    return home.readers().activity({}, lastTwoHours, policy, home.now(), {}).size();
  });
}
BENCHMARK(BM_LiveActivityLastTwoHours)->Unit(benchmark::kMillisecond);

void BM_LiveSegmentsOneTermLastWeek(benchmark::State& state) {
  const GeneratedHome& home = generated();
  const DateInterval lastWeek{home.now() - 7 * 24h, home.now()};
  bench::timeCalls(state,
                   [&] { return home.readers().segments({"budget"}, lastWeek).size(); });
}
BENCHMARK(BM_LiveSegmentsOneTermLastWeek)->Unit(benchmark::kMillisecond);

}  // namespace
