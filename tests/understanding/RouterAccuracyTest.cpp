#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/understanding/analysis/CommonWords.h"
#include "core/understanding/analysis/QueryAnalyzer.h"
#include "core/understanding/analysis/StaticAppCatalog.h"
#include "core/understanding/analysis/StaticPeopleCatalog.h"
#include "core/understanding/QueryUnderstanding.h"
#include "core/understanding/planning/IntentRouter.h"
#include "core/understanding/planning/MivoraPlanBridge.h"
#include "probe/Commands.h"
#include "understanding/TemporalTestSupport.h"

// The shipped routing examples, checked against their source and measured on requests that
// are not among them, read exactly as the launcher reads a query: analysed, delexicalised and
// routed by the word model (Linux has no sentence embedding).
namespace mivora {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Route = IntentRouter::Route;
using testing_support::shippedBundle;

constexpr double kRequiredAccuracy = 0.95;

const fs::path kFixtures = MIVORA_TEST_FIXTURES;
const fs::path kRepository = kFixtures.parent_path().parent_path();
const fs::path kExamplesSource = kRepository / "tools" / "route-examples.txt";
const fs::path kShippedRoutes =
    kRepository / "resources" / "Mivora_Mivora.bundle" / "lexicon" / "routes.json";
const fs::path kApps = kFixtures / "understanding" / "router-apps.json";
const fs::path kPeople = kFixtures / "understanding" / "router-people.json";
const fs::path kRequests = kFixtures / "understanding" / "router-requests.txt";

struct Request {
  Route route;
  std::string text;
};

std::string contentsOf(const fs::path& path) {
  std::ifstream file(path);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// "<route><TAB><text>" lines; blank lines and "#" comments skipped.
std::vector<Request> readRequests(const fs::path& path) {
  std::vector<Request> requests;
  std::istringstream lines(contentsOf(path));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.front() == '#') continue;
    const auto tab = line.find('\t');
    const auto route = enumFromString<Route>(line.substr(0, tab));
    if (tab == std::string::npos || !route) {
      ADD_FAILURE() << path << ": not a request line: " << line;
      continue;
    }
    requests.push_back({*route, line.substr(tab + 1)});
  }
  return requests;
}

class RouterAccuracy : public ::testing::Test {
 protected:
  // The analyser reads the shipped common words, as the tool that made the examples did.
  void SetUp() override { CommonWords::setShared(CommonWords::load(shippedBundle())); }
  void TearDown() override { CommonWords::setShared(std::nullopt); }

  static QueryAnalyzer analyzer() {
    auto apps = std::make_shared<StaticAppCatalog>(
        StaticAppCatalog::fromJson(json::parse(contentsOf(kApps))));
    auto people = std::make_shared<StaticPeopleCatalog>(
        json::parse(contentsOf(kPeople)).get<std::vector<std::string>>());
    return QueryAnalyzer(
        QueryLexicon::shared(), std::move(apps), std::move(people),
        TemporalResolver(testing_support::shippedLexicon(), testing_support::calendarIn("UTC")));
  }

  static std::vector<IntentRouter::Example> bundledExamples() {
    const auto location = shippedBundle().url("routes", "json", "lexicon");
    EXPECT_TRUE(location) << "the bundle ships lexicon/routes.json";
    return location ? IntentRouter::decodeExamples(contentsOf(*location))
                    : std::vector<IntentRouter::Example>{};
  }
};

TEST_F(RouterAccuracy, shippedExamplesAreMadeFromTheirSource) {
  const json made =
      probe::routeExamplesCommand({"route-examples", kExamplesSource.string(), "--apps",
                                   kApps.string(), "--people", kPeople.string()});
  EXPECT_EQ(made["routes"], json::parse(contentsOf(kShippedRoutes))["routes"])
      << "run mivora-probe route-examples as tools/route-examples.txt says";
  EXPECT_EQ(json::parse(contentsOf(kShippedRoutes)),
            json::parse(contentsOf(*shippedBundle().url("routes", "json", "lexicon"))))
      << "the build copies the shipped file";
}

TEST_F(RouterAccuracy, everyRouteHasDozensOfExamplesAndNoTextHasTwoRoutes) {
  std::map<Route, int> counts;
  std::map<std::string, std::set<Route>> routesOfText;
  for (const auto& example : bundledExamples()) {
    ++counts[example.route];
    routesOfText[example.text].insert(example.route);
  }
  for (Route route : allCases<Route>()) EXPECT_GE(counts[route], 24) << toString(route);
  for (const auto& [text, routes] : routesOfText) EXPECT_EQ(routes.size(), 1U) << text;
}

TEST_F(RouterAccuracy, measuredRequestsAreNotAmongTheExamples) {
  std::set<std::string> examples;
  for (const Request& example : readRequests(kExamplesSource)) examples.insert(example.text);
  const std::vector<Request> requests = readRequests(kRequests);
  EXPECT_GE(requests.size(), 60U);
  for (const Request& request : requests)
    EXPECT_FALSE(examples.contains(request.text)) << request.text;
}

TEST_F(RouterAccuracy, routesPlainRequestsRight) {
  const QueryAnalyzer reader = analyzer();
  const IntentRouter router(bundledExamples(), /*embedding=*/nullptr);
  const Date now = testing_support::instant("2024-03-12T12:00:00+00:00");

  const std::vector<Request> requests = readRequests(kRequests);
  std::size_t right = 0;
  std::ostringstream misses;
  for (const Request& request : requests) {
    const std::string text = reader.analyze(request.text, now).delexicalized;
    const IntentRouter::Prediction prediction = router.predict(text);
    if (prediction.route == request.route) {
      ++right;
      continue;
    }
    misses << "  \"" << request.text << "\" [" << text << "]: expected " << toString(request.route)
           << ", got " << toString(prediction.route) << " " << prediction.probability << "\n";
  }
  const double accuracy = static_cast<double>(right) / static_cast<double>(requests.size());
  std::cout << "router accuracy: " << right << " of " << requests.size() << " (" << 100 * accuracy
            << "%)\n"
            << misses.str();
  EXPECT_GE(accuracy, kRequiredAccuracy) << misses.str();
}

// A request that names a file or a window by its words is asked of the sources that list
// files and windows, not of one that cannot list them (the shell history, the open windows
// alone, the mail); a request that names commands is asked of the shell history.
TEST_F(RouterAccuracy, requestsGoToTheSourcesThatListWhatTheyName) {
  struct Case {
    const char* request;
    Route route;
    const char* asked;  // a source the plan asks
  };
  const Case cases[] = {
      {"server logs", Route::files, "file_search"},
      {"budget-api logs", Route::files, "window_search"},
      {"git cheatsheet", Route::files, "file_search"},
      {"sourdough recipe", Route::files, "file_search"},
      {"recipe", Route::files, "file_search"},
      {"screenshots from today", Route::files, "file_search"},
      {"screenshot from today", Route::files, "file_search"},
      {"the tab with the recipe", Route::windows, "window_search"},
      {"screenshots from Tom Becker", Route::mail, "file_search"},
      {"kubectl logs command", Route::terminal, "terminal_history"},
      {"git commands I ran", Route::terminal, "terminal_history"},
      {"the kubectl command for the logs", Route::terminal, "terminal_history"},
      {"the grep command I used on the server logs", Route::terminal, "terminal_history"},
  };
  const QueryAnalyzer reader = analyzer();
  const IntentRouter router(bundledExamples(), /*embedding=*/nullptr);
  const Date now = testing_support::instant("2024-03-12T12:00:00+00:00");
  for (const Case& request : cases) {
    const QueryAnalysis analysis = reader.analyze(request.request, now);
    const IntentRouter::Prediction prediction = router.predict(analysis.delexicalized);
    const MivoraPlan plan = QueryUnderstanding::plan(
        analysis, prediction, QueryUnderstanding::kDefaultMinimumConfidence);
    EXPECT_EQ(plan.route, request.route)
        << request.request << " [" << analysis.delexicalized << "]: "
        << toString(prediction.route) << " " << prediction.probability;
    const std::vector<std::string> asked = capabilityIDs(plan);
    EXPECT_NE(std::ranges::find(asked, request.asked), asked.end())
        << request.request << " asks " << request.asked;
  }
}

}  // namespace
}  // namespace mivora
