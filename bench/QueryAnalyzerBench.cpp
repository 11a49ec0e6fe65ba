// Cost of analysing one typed query with a desktop-sized application catalog: the analyser
// runs on every keystroke that misses the plan cache, so the figure that matters is the time
// per query. The catalog holds about 300 applications with discovered aliases.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/MivoraResources.h"
#include "core/understanding/analysis/QueryAnalyzer.h"
#include "core/understanding/analysis/StaticAppCatalog.h"
#include "core/understanding/analysis/StaticPeopleCatalog.h"
#include "core/understanding/temporal/TemporalLexicon.h"
#include "platform/IcuCalendar.h"
#include "platform/Paths.h"

namespace {

using namespace mivora;

constexpr std::size_t kGeneratedApplications = 280;

constexpr std::array<std::string_view, 12> kQueries = {
    "budget",
    "open notes",
    "open the report in pages",
    "screenshots from slack yesterday",
    "what did I download before the meeting",
    "the pdf i was reading around 3pm",
    "open main.rs in visual studio code",
    "files from anna smith last week",
    "where is the function getUserName defined",
    "3 pdfs in downloads",
    "meetign notes from the standup",
    "the budget spreadsheet that alice sent me about the offsite plans"};

std::vector<AppEntry> desktopCatalog() {
  std::vector<AppEntry> apps = {
      AppEntry::make("Pages", "org.example.Pages", "/usr/share/applications/pages.desktop", false),
      AppEntry::make("Notes", "org.gnome.Notes", "/usr/share/applications/notes.desktop", false),
      AppEntry::make("Slack", "com.slack.Slack", "/usr/share/applications/slack.desktop", false),
      AppEntry::make("Visual Studio Code", "code", "/usr/share/applications/code.desktop", false),
      AppEntry::make("Firefox", "firefox", "/usr/share/applications/firefox.desktop", true),
      AppEntry::make("Google Chrome", "google-chrome",
                     "/usr/share/applications/google-chrome.desktop", true),
  };
  constexpr std::array<std::string_view, 10> kWords = {
      "Sky", "Pixel", "Note", "Editor", "Studio", "Cloud", "Mail", "Photo", "Player", "Manager"};
  for (std::size_t i = 0; apps.size() < kGeneratedApplications + 6; ++i) {
    const std::string name = std::string(kWords[i % kWords.size()]) + " " +
                             std::string(kWords[(i / kWords.size()) % kWords.size()]) + " " +
                             std::to_string(i);
    const std::string id = "org.example.App" + std::to_string(i);
    apps.push_back(
        AppEntry::make(name, id, "/usr/share/applications/" + id + ".desktop", i % 50 == 0));
  }
  return apps;
}

const QueryAnalyzer& analyzer() {
  static const QueryAnalyzer instance = [] {
    const auto bundle =
        MivoraResources::locate(MivoraResources::candidateFolders(paths::executableFolder()));
    return QueryAnalyzer(
        QueryLexicon::shared(), std::make_shared<StaticAppCatalog>(desktopCatalog()),
        std::make_shared<StaticPeopleCatalog>(std::vector<std::string>{"Anna Smith", "Alice"}),
        TemporalResolver(TemporalLexicon::load(bundle),
                         IcuCalendar::make("Europe/Berlin", "de_DE")));
  }();
  return instance;
}

const Date kNow = Date(std::chrono::seconds(1'710'241'200));  // 2024-03-12 12:00 in Berlin

void BM_QueryAnalyze(benchmark::State& state) {
  const std::string_view query = kQueries[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(query));
  for (auto _ : state) benchmark::DoNotOptimize(analyzer().analyze(query, kNow));
}
BENCHMARK(BM_QueryAnalyze)->DenseRange(0, kQueries.size() - 1)->Unit(benchmark::kMicrosecond);

void BM_QueryAnalyzeMix(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string_view query : kQueries)
      benchmark::DoNotOptimize(analyzer().analyze(query, kNow));
  }
  state.counters["perQuery"] = benchmark::Counter(
      static_cast<double>(kQueries.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QueryAnalyzeMix)->Unit(benchmark::kMicrosecond);

}  // namespace
