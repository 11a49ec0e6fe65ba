#include "core/browser/FrequentSites.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include "browser/HistoryDatabases.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using testenv::HistoryWriter;

const Date kNoon = dateFromSecondsSince1970(1700000000);

TEST(FrequentSitesTest, eachProfileGivesItsMostVisitedSafePagesAllSortedByCount) {
  std::string pattern = (fs::path(std::getenv("HOME")) / "frequent-XXXXXX").string();
  const fs::path folder = mkdtemp(pattern.data());
  testenv::writeHistory(folder / "History", HistoryWriter::Kind::chromium,
                        {{"https://a.example/", "A", kNoon, 5},
                         {"https://b.example/", "B", kNoon, 9},
                         {"javascript:void(0)", "script", kNoon, 50},
                         {"https://c.example/", "C", kNoon, 1},
                         {"https://d.example/", std::nullopt, kNoon, 2}});
  testenv::writeHistory(folder / "places.sqlite", HistoryWriter::Kind::firefox,
                        {{"https://a.example/", "A", kNoon, 7}, {"https://e.example/", "E", kNoon, 5}});
  const std::vector<BrowserProfile> profiles = {
      {"Chrome", "Default", folder / "History", BrowserProfile::Format::chromium},
      {"Firefox", "p", folder / "places.sqlite", BrowserProfile::Format::firefox},
      {"Edge", "Default", folder / "missing", BrowserProfile::Format::chromium}};

  const auto sites = BrowserHistory::frequentSites(profiles, /*limitPerProfile=*/3);
  // Chrome's three are B, A and the unsafe address (skipped, yet counted against its limit).
  const std::vector<BrowserHistory::FrequentSite> expected = {
      {"https://b.example/", "B", 9},
      {"https://a.example/", "A", 7},
      {"https://a.example/", "A", 5},
      {"https://e.example/", "E", 5}};
  EXPECT_EQ(sites, expected);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace mivora
