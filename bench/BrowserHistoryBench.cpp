// What reading the browsers' histories costs: a two-term search of one profile holding a
// million visits (Chromium's History and Firefox's places.sqlite), the same over 100,000
// visits, and the 3,000 most-visited pages of the large ones. Reported as the median and 95th
// percentile of single calls (p50_ms, p95_ms) with the visits found. The databases are made
// once, with the browsers' own tables, in a temporary folder removed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../tests/browser/HistoryDatabases.h"
#include "CallTimes.h"
#include "core/browser/FrequentSites.h"
#include "core/browser/HistorySearch.h"

namespace {

using namespace mivora;
using bench::timeCalls;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testenv::HistoryWriter;

constexpr int kIterations = 20;
constexpr std::int64_t kLargeVisits = 1'000'000;
constexpr std::int64_t kSmallVisits = 100'000;
constexpr std::int64_t kVisitsPerPage = 10;
constexpr auto kSpan = std::chrono::hours(24 * 365);
const Date kNewest = dateFromSecondsSince1970(1700000000);

const std::vector<std::string> kWords = {
    "quarterly", "report",  "budget",  "design", "onboarding", "release", "notes",  "meeting",
    "invoice",   "travel",  "recipe",  "news",   "weather",    "sports",  "review", "guide",
    "pricing",   "roadmap", "support", "status", "calendar",   "photos",  "video",  "forum"};

// Pages with three words of a small vocabulary in title and address; visits spread over a
// year, one transaction, the writer's statements prepared once.
void generate(const fs::path& file, HistoryWriter::Kind kind, std::int64_t visits) {
  SQLiteDatabase database(file.string());
  HistoryWriter::create(database, kind);
  HistoryWriter writer(database, kind);
  std::mt19937_64 random(42);
  std::uniform_int_distribution<std::size_t> word(0, kWords.size() - 1);
  std::uniform_int_distribution<std::int64_t> age(0, std::chrono::microseconds(kSpan).count());
  database.transaction([&] {
    const std::int64_t pages = visits / kVisitsPerPage;
    std::vector<std::int64_t> pageIds;
    pageIds.reserve(static_cast<std::size_t>(pages));
    for (std::int64_t p = 0; p < pages; ++p) {
      const std::string a = kWords[word(random)], b = kWords[word(random)], c = kWords[word(random)];
      pageIds.push_back(writer.addPage("https://" + a + ".example.com/" + b + "/" + std::to_string(p),
                                       a + " " + b + " " + c, writer.storedTime(kNewest),
                                       static_cast<std::int64_t>(random() % 1000)));
    }
    for (std::int64_t v = 0; v < visits; ++v) {
      const Date date = kNewest - std::chrono::microseconds(age(random));
      writer.addVisitStored(pageIds[static_cast<std::size_t>(random() % pageIds.size())],
                            writer.storedTime(date));
    }
  });
}

class GeneratedHistories {
 public:
  GeneratedHistories() {
    std::string pattern = (fs::temp_directory_path() / "mivora-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    setenv("HOME", (folder_ / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    add("chromium-1m", HistoryWriter::Kind::chromium, kLargeVisits);
    add("firefox-1m", HistoryWriter::Kind::firefox, kLargeVisits);
    add("chromium-100k", HistoryWriter::Kind::chromium, kSmallVisits);
    add("firefox-100k", HistoryWriter::Kind::firefox, kSmallVisits);
  }
  ~GeneratedHistories() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  const BrowserProfile& profile(const std::string& name) const { return profiles_.at(name); }

 private:
  void add(const std::string& name, HistoryWriter::Kind kind, std::int64_t visits) {
    const fs::path file = folder_ / name;
    generate(file, kind, visits);
    const bool firefox = kind == HistoryWriter::Kind::firefox;
    profiles_[name] = {firefox ? "Firefox" : "Chromium", "Default", file,
                       firefox ? BrowserProfile::Format::firefox : BrowserProfile::Format::chromium};
  }

  fs::path folder_;
  std::map<std::string, BrowserProfile> profiles_;
};

const GeneratedHistories& histories() {
  static const GeneratedHistories generated;
  return generated;
}

// Two words over the last 30 days.
void searchTwoTerms(benchmark::State& state, const std::string& name) {
  const BrowserProfile& profile = histories().profile(name);
  std::size_t notices = 0;
  timeCalls(state, [&] {
    const auto result = BrowserHistory::search({profile}, {kNewest - 720h, kNewest + 1s},
                                               {"quarterly", "report"}, IndexPolicy::defaultPolicy());
    notices = result.notices.size();
    return result.visits.size();
  });
  state.counters["notices"] = static_cast<double>(notices);
}

void BM_HistorySearch_Chromium1M(benchmark::State& state) { searchTwoTerms(state, "chromium-1m"); }
void BM_HistorySearch_Firefox1M(benchmark::State& state) { searchTwoTerms(state, "firefox-1m"); }
void BM_HistorySearch_Chromium100k(benchmark::State& state) { searchTwoTerms(state, "chromium-100k"); }
void BM_HistorySearch_Firefox100k(benchmark::State& state) { searchTwoTerms(state, "firefox-100k"); }

void frequent(benchmark::State& state, const std::string& name) {
  const BrowserProfile& profile = histories().profile(name);
  timeCalls(state, [&] { return BrowserHistory::frequentSites({profile}, 3000).size(); });
}
void BM_FrequentSites_Chromium1M(benchmark::State& state) { frequent(state, "chromium-1m"); }
void BM_FrequentSites_Firefox1M(benchmark::State& state) { frequent(state, "firefox-1m"); }

BENCHMARK(BM_HistorySearch_Chromium1M)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistorySearch_Firefox1M)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistorySearch_Chromium100k)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistorySearch_Firefox100k)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrequentSites_Chromium1M)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrequentSites_Firefox1M)->Iterations(kIterations)->Unit(benchmark::kMillisecond);

}  // namespace
