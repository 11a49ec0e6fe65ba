// Frame look-ups on a full activity timeline: contextual search, the window source and the
// activity history ask `frames` while the user types, over 30 days of frames sampled every
// 10 seconds, so the figure that matters is the time per query on that many rows.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/ActivityStore.h"

namespace {

using namespace mivora;

constexpr double kSampleSeconds = 10;
constexpr double kDays = 30;
constexpr std::size_t kFrameCount = static_cast<std::size_t>(kDays * 86'400 / kSampleSeconds);
// The user stays at one place for this many samples (5 minutes) before moving on.
constexpr std::size_t kSamplesPerPlace = 30;
constexpr std::size_t kCommonTextWords = 10;
constexpr std::size_t kRareTextWords = 6;
constexpr std::size_t kRareVocabulary = 20'000;
// The latest frame; every query looks back from here.
constexpr double kNewest = 1'750'000'000;

constexpr std::array<std::string_view, 6> kApps = {"Firefox", "Code",     "Terminal",
                                                   "Mail",    "Calendar", "Slack"};
constexpr std::array<std::string_view, 5> kHosts = {
    "https://github.com/mivora/core", "https://docs.example.com/guide",
    "https://mail.example.org/inbox", "https://news.site.net/today",
    "https://www.wiki.org/Timeline"};
constexpr std::array<std::string_view, 24> kWords = {
    "invoice", "report",  "budget", "meeting", "notes",    "draft",    "review",  "deploy",
    "release", "build",   "test",   "design",  "research", "schedule", "project", "client",
    "summary", "account", "letter", "travel",  "backup",   "archive",  "quarter", "planning"};

// A temporary folder holding one timeline of generated frames, built on first use and
// removed when the benchmark program ends.
class GeneratedTimeline {
 public:
  GeneratedTimeline() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mivora-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    store_ = std::make_unique<ActivityStore>(folder_ / "activity.sqlite");
    // The one-time import writes every frame in one transaction, building segments as
    // recording does, so set-up stays well under a minute.
    store_->importLegacy(frames());
  }
  ~GeneratedTimeline() {
    store_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  ActivityStore& store() { return *store_; }

 private:
  static std::vector<ActivityFrame> frames() {
    std::mt19937 random(42);
    std::uniform_int_distribution<std::size_t> word(0, kWords.size() - 1);
    std::uniform_int_distribution<std::size_t> rare(0, kRareVocabulary - 1);
    std::vector<ActivityFrame> made;
    made.reserve(kFrameCount);
    for (std::size_t i = 0; i < kFrameCount; ++i) {
      const std::size_t place = (i / kSamplesPerPlace) % (kApps.size() * kHosts.size());
      ActivityFrame frame{.time = dateFromSecondsSince1970(kNewest - i * kSampleSeconds),
                          .app = std::string(kApps[place % kApps.size()])};
      if (frame.app == "Firefox") frame.url = std::string(kHosts[place % kHosts.size()]);
      frame.title = std::string(kWords[word(random)]) + " " + std::string(kWords[word(random)]);
      for (std::size_t n = 0; n < kCommonTextWords; ++n)
        frame.text += std::string(kWords[word(random)]) + (n % 4 == 3 ? "\n" : " ");
      for (std::size_t n = 0; n < kRareTextWords; ++n)
        frame.text += "term" + std::to_string(rare(random)) + " ";
      made.push_back(std::move(frame));
    }
    return made;
  }

  std::filesystem::path folder_;
  std::unique_ptr<ActivityStore> store_;
};

ActivityStore& timeline() {
  static GeneratedTimeline generated;
  return generated.store();
}

DateInterval lastSeconds(double seconds) {
  return {dateFromSecondsSince1970(kNewest - seconds), dateFromSecondsSince1970(kNewest)};
}

struct FrameQuery {
  std::string_view label;
  std::optional<DateInterval> interval;
  std::vector<std::string> words;
  bool matchingAny;
  std::vector<std::string> hosts;
  int limit;
};

const std::vector<FrameQuery>& frameQueries() {
  static const std::vector<FrameQuery> queries = {
      {"all of two common words, 200", std::nullopt, {"budget", "review"}, false, {}, 200},
      {"any of two common words, 500", std::nullopt, {"budget", "review"}, true, {}, 500},
      {"a rare word, 200", std::nullopt, {"term1234"}, false, {}, 200},
      {"a common word in the last day, 200", lastSeconds(86'400), {"deploy"}, false, {}, 200},
      {"the last hour, 200", lastSeconds(3600), {}, false, {}, 200},
      {"one host and its subdomains, 200", std::nullopt, {}, false, {"example.com"}, 200},
      {"the newest frames, 5000", std::nullopt, {}, false, {}, 5000},
      {"no hit", std::nullopt, {"xylophone"}, false, {}, 200},
  };
  return queries;
}

void BM_ActivityFrames(benchmark::State& state) {
  ActivityStore& store = timeline();
  const FrameQuery& query = frameQueries()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(query.label));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        store.frames(query.interval, query.words, query.matchingAny, query.hosts, query.limit));
  }
}
BENCHMARK(BM_ActivityFrames)
    ->DenseRange(0, static_cast<int>(frameQueries().size()) - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
