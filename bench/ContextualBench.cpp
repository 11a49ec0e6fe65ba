// Cost of contextual search's last pass (every candidate matched, dated, scored and explained)
// and of picking the best-matching page frames for the website fallback.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "CallTimes.h"
#include "core/contextual/ContextEvidencePass.h"
#include "core/contextual/ContextMatching.h"

namespace {

using namespace mivora;
using namespace std::chrono_literals;

constexpr std::size_t kVisualCandidates = 5'000;
constexpr std::size_t kFiles = 200;
constexpr std::size_t kTextBytes = 2'048;
constexpr std::size_t kFrames = 500;
const Date kStart = dateFromSecondsSince1970(1'772'450'100);
const DateInterval kInterval{kStart, kStart + 2h};

// Screen-like text of about `bytes` bytes from a fixed word list, so every run sees the same.
std::string screenText(std::mt19937& random, std::size_t bytes) {
  static constexpr std::string_view kWords[] = {
      "quarterly", "Invoice", "budget", "meeting", "notes", "draft", "final", "summary",
      "March",     "contract", "design", "review", "total", "amount", "customer", "2026"};
  std::string text;
  while (text.size() < bytes) {
    text += kWords[random() % std::size(kWords)];
    text += random() % 9 == 0 ? '\n' : ' ';
  }
  return text;
}

std::vector<SearchCandidate> generatedCandidates() {
  std::mt19937 random(11);
  std::vector<SearchCandidate> candidates;
  candidates.reserve(kVisualCandidates + kFiles);
  for (std::size_t i = 0; i < kVisualCandidates; ++i) {
    candidates.emplace_back(SearchCandidate::Fields{
        .id = "frame::" + std::to_string(i),
        .type = SearchCandidateType::webPage,
        .title = "Page " + std::to_string(i),
        .lastOpenedAt = kStart + std::chrono::seconds(random() % 7200),
        .metadata = {{"visualEvidence", "true"},
                     {"localSearchText", screenText(random, kTextBytes)}},
        .sourceUrl = "https://example.org/page/" + std::to_string(i)});
  }
  for (std::size_t i = 0; i < kFiles; ++i) {
    const std::string path = "/home/bench/Documents/invoice-march-" + std::to_string(i) + ".pdf";
    candidates.emplace_back(SearchCandidate::Fields{
        .id = path,
        .type = SearchCandidateType::file,
        .title = "invoice-march-" + std::to_string(i) + ".pdf",
        .path = Url::fromFilePath(path),
        .modifiedAt = kStart + std::chrono::seconds(random() % 10'000),
        .metadata = {{"contentMatchScore", "0.42"}}});
  }
  return candidates;
}

ContextualMivora question() {
  ContextualMivora plan;
  plan.relation = ContextualMivora::Relation::during;
  plan.intent = SearchIntent({.keywords = {"invoice", "march"}});
  return plan;
}

void BM_AttachContextEvidence(benchmark::State& state) {
  const std::vector<SearchCandidate> candidates = generatedCandidates();
  const ContextualMivora plan = question();
  bench::timeCalls(state, [&] {
    ContextEvidencePass pass({.plan = plan, .interval = kInterval});
    std::size_t kept = 0;
    for (const SearchCandidate& candidate : candidates) {
      if (auto tagged = pass.attach(candidate)) {
        benchmark::DoNotOptimize(*tagged);
        ++kept;
      }
    }
    return kept;
  });
  state.SetLabel("5,000 visual candidates of 2 KB text and 200 files");
}
BENCHMARK(BM_AttachContextEvidence)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_ClosestFrames(benchmark::State& state) {
  std::mt19937 random(5);
  std::vector<ActivityFrame> frames;
  for (std::size_t i = 0; i < kFrames; ++i) {
    ActivityFrame frame;
    frame.id = static_cast<std::int64_t>(i);
    frame.time = kStart + std::chrono::seconds(10 * i);
    frame.app = "Firefox";
    frame.title = "Page " + std::to_string(i % 40);
    frame.url = "https://example.org/page/" + std::to_string(i % 40);
    frame.text = screenText(random, 1'024);
    frames.push_back(std::move(frame));
  }
  const std::vector<std::string> terms = {"invoice", "march", "custom"};
  bench::timeCalls(state, [&] { return ContextMatching::closest(frames, terms, 20).size(); });
  state.SetLabel("500 frames of 1 KB text, 3 terms");
}
BENCHMARK(BM_ClosestFrames)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
