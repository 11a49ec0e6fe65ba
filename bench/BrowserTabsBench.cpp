// What reading open tabs costs: parsing a 5 MB Chromium session file and a 2 MB Firefox
// session store (compressed size), and a tab fetch served from the cache. Reported as the
// median and 95th percentile of single calls (p50_ms, p95_ms) with the tabs found. The files
// are generated in memory (the cached fetch reads a small home in a temporary folder).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../tests/browser/SessionFiles.h"
#include "CallTimes.h"
#include "core/browser/BrowserTabService.h"
#include "core/browser/ChromiumSession.h"
#include "core/browser/FirefoxSession.h"

namespace {

using namespace mivora;
using bench::timeCalls;
namespace fs = std::filesystem;

constexpr int kIterations = 30;
constexpr std::size_t kChromiumBytes = 5 * 1024 * 1024;
constexpr std::size_t kFirefoxCompressedBytes = 2 * 1024 * 1024;

std::string randomWord(std::mt19937_64& random) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string word(8 + random() % 8, ' ');
  for (char& c : word) c = kLetters[random() % kLetters.size()];
  return word;
}

// Windows of 50 tabs, each tab with several pages, until the log is 5 MB.
const std::string& chromiumSession() {
  static const std::string bytes = [] {
    std::mt19937_64 random(7);
    testenv::SnssWriter log;
    for (std::int32_t tab = 1; log.bytes().size() < kChromiumBytes; ++tab) {
      log.tabInWindow(tab / 50 + 1, tab).tabIndex(tab, tab % 50);
      for (std::int32_t page = 0; page < 4; ++page) {
        const std::string word = randomWord(random);
        std::u16string title(word.begin(), word.end());
        log.navigation(tab, page, "https://" + word + ".example.com/" + randomWord(random), title);
      }
      log.selectedNavigation(tab, 3);
    }
    return log.bytes();
  }();
  return bytes;
}

// A session store whose compressed file is 2 MB: tabs with random addresses and titles.
const std::string& firefoxSession() {
  static const std::string bytes = [] {
    std::mt19937_64 random(11);
    std::string json = R"({"selectedWindow": 1, "windows": [{"selected": 1, "tabs": [)";
    std::string compressed;
    for (std::size_t tab = 0;; ++tab) {
      if (tab > 0) json += ",";
      // Entries carry the fields a browser writes besides address and title, which repeat and
      // so compress several times over, as real files do.
      json += R"({"index": 1, "entries": [{"url": "https://)" + randomWord(random) +
              R"(.example.org/)" + randomWord(random) + R"(", "title": ")" + randomWord(random) +
              " " + randomWord(random) +
              R"(", "cacheKey": 0, "ID": )" + std::to_string(tab) +
              R"(, "docshellUUID": "{)" + randomWord(random) + R"(}", "resultPrincipalURI": null,
              "hasUserInteraction": true, "triggeringPrincipal_base64": "{\"3\":{}}",
              "docIdentifier": )" + std::to_string(tab) + R"(, "persist": true}],
              "lastAccessed": 1700000000000, "hidden": false, "attributes": {},
              "userContextId": 0, "requestedIndex": 0, "image": null,
              "scroll": {"scroll": "0,120"}, "formdata": {"id": {"q": ")" + randomWord(random) +
              R"("}}})";
      if (tab % 500 == 499) {
        compressed = testenv::mozLz4(json + "]}]}");
        if (compressed.size() >= kFirefoxCompressedBytes) return compressed;
      }
    }
  }();
  return bytes;
}

std::size_t tabCount(const std::optional<BrowserSession>& session) {
  std::size_t count = 0;
  if (session) {
    for (const auto& window : session->windows) count += window.tabs.size();
  }
  return count;
}

void BM_ParseChromiumSession5MB(benchmark::State& state) {
  const auto& bytes = chromiumSession();
  timeCalls(state, [&] { return tabCount(parseChromiumSession(bytes)); });
  state.counters["megabytes"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
}

void BM_ParseFirefoxSession2MB(benchmark::State& state) {
  const auto& bytes = firefoxSession();
  timeCalls(state, [&] { return tabCount(parseFirefoxSession(bytes)); });
  state.counters["megabytes"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
}

// A fetch within the cache's two seconds: 200 Chromium tabs filtered by browser name.
void BM_CachedFetchTabs(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "mivora-bench-XXXXXX").string();
  const fs::path folder = mkdtemp(pattern.data());
  setenv("HOME", (folder / "home").c_str(), 1);
  const BrowserHomes homes{folder / "home", folder / "home/.config"};
  const auto profile = homes.configHome / "chromium/Default";
  testenv::writeBytes(profile / "History", "");
  testenv::SnssWriter log;
  for (std::int32_t tab = 1; tab <= 200; ++tab) {
    log.tabInWindow(1, tab).tabIndex(tab, tab).navigation(
        tab, 0, "https://site" + std::to_string(tab) + ".example/", u"Page");
  }
  testenv::writeBytes(profile / "Sessions/Session_1", log.bytes());

  const auto clock = std::make_shared<ManualClock>(std::chrono::system_clock::now());
  BrowserTabService service({
      .clock = clock,
      .runningBrowsers = [] { return std::vector<RunningBrowser>{{"chromium", std::nullopt}}; },
      .processStart = [](pid_t) { return std::optional<Date>(); },
      .mayReadTabs = [](const SupportedBrowser&) { return true; },
      .enabled = [] { return true; },
      .homes = [homes] { return homes; },
      .runInBackground = [](std::function<void()> job) { job(); },
  });
  service.fetchTabs();
  timeCalls(state, [&] { return service.fetchTabs(std::string("chromium"))->size(); });
  fs::remove_all(folder);
}

BENCHMARK(BM_ParseChromiumSession5MB)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFirefoxSession2MB)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedFetchTabs)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
