// What one contextual question costs the pipeline with every stage, over fake readers answering
// at their full sizes: 200 work segments, 5,000 document observations and 5,000 on-screen text
// observations (2 KB of text each), 120 files, 200 visits, 500 page frames and 200 tabs. Two
// questions: one about recent work, anchored by the latest burst of observations and judged with
// the file evidence (with the recorded segments a plain question about files shows), and a web
// question. The median and 95th percentile of single calls (counters p50_ms and p95_ms).
// Nothing is read from disk.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "Percentile.h"
#include "core/contextual/ContextualEnrichment.h"
#include "core/contextual/ContextualStages.h"
#include "platform/IcuCalendar.h"

namespace {

using namespace mivora;
using namespace std::chrono_literals;

constexpr int kCalls = 100;
constexpr int kSegments = 200;
constexpr int kObservations = 5000;
constexpr int kFiles = 120;
constexpr int kVisits = 200;
constexpr int kFrames = 500;
constexpr int kTabs = 200;
constexpr std::size_t kScreenTextBytes = 2048;

const Date kNow = Date(std::chrono::seconds(1'773'000'000));  // March 2026

std::string screenText(int n) {
  std::string text;
  while (text.size() < kScreenTextBytes) {
    text += "quarterly budget review line " + std::to_string(n) + " travel hiring tooling ";
  }
  return text;
}

std::vector<MivoraActivity> observations() {
  std::vector<MivoraActivity> list;
  list.reserve(2 * kObservations);
  for (int n = 0; n < 2 * kObservations; ++n) {
    MivoraActivity activity;
    activity.date = kNow - std::chrono::seconds(5 * n);
    activity.app = n % 2 ? "Document Viewer" : "Text Editor";
    activity.kind = MivoraActivity::Kind::observed;
    if (n % 2) {
      activity.resourceType = SearchCandidateType::webPage;
      activity.resourceID = "frame::" + std::to_string(n);
      activity.title = "Budget review " + std::to_string(n);
      activity.text = screenText(n);
    } else {
      activity.documentPath = "/home/ana/Documents/budget-" + std::to_string(n % 400) + ".md";
      activity.title = "budget-" + std::to_string(n % 400) + ".md — Text Editor";
    }
    list.push_back(std::move(activity));
  }
  return list;
}

ContextSourceReaders fullReaders() {
  ContextSourceReaders readers;
  std::vector<ActivitySegment> segments;
  for (int n = 0; n < kSegments; ++n) {
    ActivitySegment segment;
    segment.id = n + 1;
    segment.start = kNow - std::chrono::minutes(10 * n + 8);
    segment.end = kNow - std::chrono::minutes(10 * n);
    segment.app = "Text Editor";
    segment.projectRoot = "/home/ana/Projects/budget-tool";
    segment.frames = 48;
    segment.summary = "budget-tool notes\nq3 plan";
    segments.push_back(std::move(segment));
  }
  readers.segments = [segments](auto&, auto&) { return segments; };
  readers.activity = [list = observations()](auto&, auto&, auto&, Date, std::stop_token) {
    return list;
  };
  std::vector<SearchCandidate> files;
  for (int n = 0; n < kFiles; ++n) {
    const std::string path = "/home/ana/Documents/budget-" + std::to_string(n) + ".md";
    files.push_back(SearchCandidate({.id = path,
                                     .title = "budget-" + std::to_string(n) + ".md",
                                     .path = Url::fromFilePath(path),
                                     .modifiedAt = kNow - std::chrono::minutes(n)}));
  }
  readers.files = [files](const SearchIntent&, std::stop_token) { return files; };
  BrowserHistoryResult visits;
  for (int n = 0; n < kVisits; ++n) {
    visits.visits.push_back({"Budget page " + std::to_string(n),
                             "https://wiki.example.org/budget/" + std::to_string(n),
                             kNow - std::chrono::minutes(n), n % 2 ? "Chrome" : "Firefox",
                             "Default"});
  }
  readers.visits = [visits](DateInterval, auto&, auto&, auto&, std::stop_token) { return visits; };
  std::vector<ActivityFrame> frames;
  for (int n = 0; n < kFrames; ++n) {
    ActivityFrame frame;
    frame.id = n + 1;
    frame.time = kNow - std::chrono::seconds(10 * n);
    frame.app = "Firefox";
    frame.title = "Budget page " + std::to_string(n);
    frame.url = "https://wiki.example.org/budget/" + std::to_string(n);
    frame.text = screenText(n);
    frames.push_back(std::move(frame));
  }
  readers.pageFrames = [frames](DateInterval, auto&) {
    return std::vector<ActivityFrame>(frames.begin(), frames.begin() + 200);
  };
  readers.pageFramesMatchingAny = [frames](DateInterval, auto&) { return frames; };
  std::vector<TabRecord> tabs;
  for (int n = 0; n < kTabs; ++n) {
    tabs.push_back({kNow - std::chrono::minutes(n), "Chrome", "Budget tab " + std::to_string(n),
                    "https://sheets.example.org/" + std::to_string(n), n == 0});
  }
  readers.tabs = [tabs](auto&, auto&) { return tabs; };
  readers.meetings = [](DateInterval, std::stop_token) { return CalendarContextResult{}; };
  return readers;
}

ContextSourceOptions allSources() {
  ContextSourceOptions options;
  options.calendar = options.browser = options.files = options.activity = true;
  return options;
}

void measure(benchmark::State& state, const ContextualMivora& question) {
  const ContextSourceReaders readers = fullReaders();
  ContextStageServices services;
  services.candidateForPath = [](const std::string& path) {
    return std::optional(SearchCandidate(
        {.id = path, .title = path.substr(path.rfind('/') + 1), .path = Url::fromFilePath(path),
         .modifiedAt = kNow - 5min}));
  };
  const EnrichmentStages stages = ContextualStages::make(services);
  const auto calendar = IcuCalendar::make("UTC", "en_US");
  std::vector<double> milliseconds;
  std::size_t found = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const ContextSearchResult result = ContextualSearch::enrich(
        question, {}, std::nullopt, allSources(), kNow, readers, {}, stages, calendar.get());
    milliseconds.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    found = result.candidates.size();
  }
  if (found == 0) state.SkipWithError("the question found nothing");
  state.counters["p50_ms"] = bench::percentile(milliseconds, 0.50);
  state.counters["p95_ms"] = bench::percentile(milliseconds, 0.95);
}

void BM_EnrichRecentWorkQuestion(benchmark::State& state) {
  ContextualMivora question;
  question.intent = SearchIntent(SearchIntent::Arguments{.resourceType = ResourceType::file()});
  question.kind = ContextualMivora::Kind::work;
  question.notice = "Checking recorded local activity";
  measure(state, question);
}
BENCHMARK(BM_EnrichRecentWorkQuestion)->Iterations(kCalls)->Unit(benchmark::kMillisecond);

void BM_EnrichWebQuestion(benchmark::State& state) {
  ContextualMivora question;
  question.intent = SearchIntent(SearchIntent::Arguments{.keywords = {"quarterly", "budget"}});
  question.kind = ContextualMivora::Kind::browser;
  question.isWebsite = true;
  question.wantsTabs = true;
  question.notice = "Checking recorded browser visits";
  measure(state, question);
}
BENCHMARK(BM_EnrichWebQuestion)->Iterations(kCalls)->Unit(benchmark::kMillisecond);

}  // namespace
