#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NamedRows.h"
#include "core/understanding/planning/IntentRouter.h"
#include "platform/fake/FakeEmbeddingProvider.h"
#include "platform/linux/UnavailableEmbeddingProvider.h"

namespace mivora {
namespace {

using Route = IntentRouter::Route;
using Example = IntentRouter::Example;
using Features = std::vector<std::string>;

constexpr double kTolerance = 1e-9;
// Similarities are single-precision products, sharpened by the nearest model's temperature.
constexpr double kFloatTolerance = 1e-4;

double probabilityOf(const IntentRouter::Prediction& prediction, Route route) {
  for (const auto& entry : prediction.ranked) {
    if (entry.route == route) return entry.probability;
  }
  return -1;  // not ranked
}

std::vector<Route> rankedRoutes(const IntentRouter::Prediction& prediction) {
  std::vector<Route> routes;
  for (const auto& entry : prediction.ranked) routes.push_back(entry.route);
  return routes;
}

IntentRouter wordRouter(const std::vector<Example>& examples) {
  return IntentRouter(examples, /*embedding=*/nullptr);
}

// ---- Features and embedding text

struct FeatureRow {
  const char* name;
  std::string text;
  Features features;
};

class IntentRouterFeatures : public ::testing::TestWithParam<FeatureRow> {};

TEST_P(IntentRouterFeatures, areUnigramsThenFramedBigrams) {
  EXPECT_EQ(IntentRouter::features(GetParam().text), GetParam().features);
}

INSTANTIATE_TEST_SUITE_P(
    IntentRouter, IntentRouterFeatures,
    ::testing::Values(
        FeatureRow{"placeholderStaysVerbatim",
                   "open APP now",
                   {"open", "APP", "now", "<s> open", "open APP", "APP now", "now </s>"}},
        FeatureRow{"threeCapitalsStayShorterOrWithDigitsAreLowered",
                   "PDF OK MP3",
                   {"PDF", "ok", "mp3", "<s> PDF", "PDF ok", "ok mp3", "mp3 </s>"}},
        FeatureRow{"mixedCaseIsLowered",
                   "Find Report",
                   {"find", "report", "<s> find", "find report", "report </s>"}},
        FeatureRow{"upperCaseBeyondAsciiStaysVerbatim",
                   "ÄÖÜ Ärger",
                   {"ÄÖÜ", "ärger", "<s> ÄÖÜ", "ÄÖÜ ärger", "ärger </s>"}},
        FeatureRow{"runsOfSpacesSplitOnce", "  a  b ", {"a", "b", "<s> a", "a b", "b </s>"}},
        FeatureRow{
            "onlySpacesSplitSoTabsStayInTheToken", "a\tb", {"a\tb", "<s> a\tb", "a\tb </s>"}},
        FeatureRow{"emptyTextIsTheTwoMarkers", "", {"<s> </s>"}},
        FeatureRow{"repeatsAreKept", "x x", {"x", "x", "<s> x", "x x", "x </s>"}}),
    rowName);

TEST(IntentRouter, embeddingTextReplacesPlaceholdersBySampleWords) {
  EXPECT_EQ(IntentRouter::embeddingText("open  APP   in TIME"), "open application in yesterday");
  EXPECT_EQ(IntentRouter::embeddingText(" BROWSER SYMBOL FILENAME PERSON "),
            "browser functionName report.txt John");
  EXPECT_EQ(IntentRouter::embeddingText("APPS app APP,"), "APPS app APP,")
      << "only whole placeholder tokens are replaced";
  EXPECT_EQ(IntentRouter::embeddingText(""), "");
}

TEST(IntentRouter, softmaxNormalisesAndSharpensWithLowTemperature) {
  EXPECT_TRUE(IntentRouter::softmax({}, 1.0).empty());
  const auto even = IntentRouter::softmax({{Route::files, 0}, {Route::mail, std::log(3.0)}}, 1.0);
  EXPECT_NEAR(even.at(Route::files), 0.25, kTolerance);
  EXPECT_NEAR(even.at(Route::mail), 0.75, kTolerance);
  const auto sharp = IntentRouter::softmax({{Route::files, 0.8}, {Route::mail, 0.75}}, 0.05);
  EXPECT_NEAR(sharp.at(Route::files), 1 / (1 + std::exp(-1.0)), kTolerance);
  const auto huge = IntentRouter::softmax({{Route::files, 1000}, {Route::mail, 0}}, 1.0);
  EXPECT_NEAR(huge.at(Route::files), 1.0, kTolerance) << "no overflow for large scores";
}

// ---- Word model

TEST(IntentRouter, wordModelIsNaiveBayesWithoutPrior) {
  // Duplicates count again; unseen query features are skipped; V = 6 distinct features.
  const IntentRouter router =
      wordRouter({{"alpha", Route::files}, {"alpha", Route::files}, {"beta", Route::mail}});
  // Query features in the vocabulary: alpha, beta, "<s> alpha".
  const double files = std::log(2.5 / 9) + std::log(0.5 / 9) + std::log(2.5 / 9);
  const double mail = std::log(0.5 / 6) + std::log(1.5 / 6) + std::log(0.5 / 6);
  const double expectedFiles = 1 / (1 + std::exp(mail - files));

  const auto prediction = router.predict("alpha beta zeta");
  EXPECT_NEAR(probabilityOf(prediction, Route::files), expectedFiles, kTolerance);
  EXPECT_NEAR(probabilityOf(prediction, Route::mail), 1 - expectedFiles, kTolerance);
  EXPECT_EQ(prediction.ranked.size(), 2U) << "routes without examples get no entry";
}

TEST(IntentRouter, oneRouteWithExamplesTakesEverything) {
  const IntentRouter router =
      wordRouter({{"find TIME screenshot", Route::files}, {"find TIME screenshot", Route::files}});
  const auto prediction = router.predict("find TIME screenshot");
  EXPECT_EQ(prediction.route, Route::files);
  EXPECT_DOUBLE_EQ(prediction.probability, 1.0);
  EXPECT_FALSE(prediction.runnerUp());
}

TEST(IntentRouter, unknownOrEmptyQueryIsUniformInRouteOrder) {
  const IntentRouter router = wordRouter({{"meetings TIME", Route::calendar},
                                          {"email from PERSON", Route::mail},
                                          {"open FILENAME", Route::files}});
  for (const char* query : {"zebra quokka", ""}) {
    const auto prediction = router.predict(query);
    EXPECT_EQ(rankedRoutes(prediction),
              (std::vector<Route>{Route::files, Route::mail, Route::calendar}))
        << "ties keep the order of the routes";
    for (const auto& entry : prediction.ranked) EXPECT_NEAR(entry.probability, 1.0 / 3, 1e-12);
  }
}

TEST(IntentRouter, predictionRanksBestFirstWithRunnerUp) {
  const IntentRouter router = wordRouter({{"switch to the APP window", Route::windows},
                                          {"open APP", Route::apps},
                                          {"meetings TIME", Route::calendar}});
  const auto prediction = router.predict("switch to the APP window");
  EXPECT_EQ(prediction.route, Route::windows);
  EXPECT_EQ(prediction.probability, prediction.ranked.front().probability);
  ASSERT_TRUE(prediction.runnerUp());
  EXPECT_EQ(prediction.runnerUp()->route, Route::apps) << "shares the token APP";
  EXPECT_GT(prediction.ranked[1].probability, prediction.ranked[2].probability);
}

TEST(IntentRouter, noExamplesRoutesToAnyWithNothingRanked) {
  const IntentRouter router = wordRouter({});
  const auto prediction = router.predict("open APP");
  EXPECT_EQ(prediction, (IntentRouter::Prediction{Route::any, 0, {}}));
  EXPECT_FALSE(prediction.runnerUp());
}

TEST(IntentRouter, addTrimsSpacesAndTabsAndIgnoresBlankText) {
  IntentRouter router = wordRouter({});
  router.add(" \t  ", Route::files);
  router.add("", Route::files);
  EXPECT_TRUE(router.predict("x").ranked.empty());

  router.add(" \tfind TIME screenshot\t\u00a0", Route::files);
  router.add("open APP", Route::apps);
  const IntentRouter trimmed =
      wordRouter({{"find TIME screenshot", Route::files}, {"open APP", Route::apps}});
  EXPECT_EQ(router.predict("find TIME"), trimmed.predict("find TIME"));
}

TEST(IntentRouter, examplesFiledUnderAnyAreRoutedLikeOthers) {
  const IntentRouter router =
      wordRouter({{"anything about X", Route::any}, {"open APP", Route::apps}});
  EXPECT_EQ(router.predict("anything about budget").route, Route::any);
}

TEST(IntentRouter, answersConsistentlyWhileLearningFromSeveralThreads) {
  IntentRouter router = wordRouter({{"open APP", Route::apps}});
  std::vector<std::jthread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([&router, thread] {
      for (int i = 0; i < 50; ++i) {
        router.add("email " + std::to_string(thread * 50 + i), Route::mail);
        const auto prediction = router.predict("open APP");
        EXPECT_EQ(prediction.route, Route::apps);
      }
    });
  }
  threads.clear();
  std::vector<Example> all = {{"open APP", Route::apps}};
  for (int i = 0; i < 200; ++i) all.push_back({"email " + std::to_string(i), Route::mail});
  EXPECT_EQ(router.predict("email 7 open"), wordRouter(all).predict("email 7 open"))
      << "the counts do not depend on the order of learning";
}

// ---- Routes file

struct RoutesFileRow {
  const char* name;
  std::string json;
  std::vector<Example> examples;
};

class IntentRouterRoutesFile : public ::testing::TestWithParam<RoutesFileRow> {};

TEST_P(IntentRouterRoutesFile, decodesKnownRoutesOrNothing) {
  EXPECT_EQ(IntentRouter::decodeExamples(GetParam().json), GetParam().examples);
}

INSTANTIATE_TEST_SUITE_P(
    IntentRouter, IntentRouterRoutesFile,
    ::testing::Values(
        RoutesFileRow{
            "examplesInKeyAndArrayOrder",
            R"({"routes": {"files": ["open FILENAME", "FILENAME"], "any": ["stuff"]},
                          "comment": "ignored"})",
            {{"stuff", Route::any}, {"open FILENAME", Route::files}, {"FILENAME", Route::files}}},
        RoutesFileRow{"unknownRouteIsSkipped",
                      R"({"routes": {"screens": ["my screen"], "apps": ["open APP"]}})",
                      {{"open APP", Route::apps}}},
        RoutesFileRow{"routeNamesAreCaseSensitive", R"({"routes": {"Apps": ["open APP"]}})", {}},
        RoutesFileRow{"notJson", R"({"routes": {"apps": [)", {}},
        RoutesFileRow{"noRoutesKey", R"({"examples": {"apps": ["open APP"]}})", {}},
        RoutesFileRow{"routesNotAnObject", R"({"routes": ["open APP"]})", {}},
        RoutesFileRow{"documentNotAnObject", R"([{"routes": {}}])", {}},
        RoutesFileRow{"exampleNotAString", R"({"routes": {"apps": ["open APP", 3]}})", {}},
        RoutesFileRow{"malformedUnknownRouteSpoilsTheFile",
                      R"({"routes": {"apps": ["open APP"], "screens": "my screen"}})",
                      {}}),
    rowName);

// ---- Nearest-example model and blend

// Unit vectors in the plane whose dot product with (1, 0) is the given similarity.
std::vector<double> atSimilarity(double similarity) {
  return {similarity, std::sqrt(1 - similarity * similarity)};
}

class IntentRouterBlend : public ::testing::Test {
 protected:
  void SetUp() override { embedding_->setPlaceUnknownTexts(false); }

  // Files examples at similarities 0.9, 0.8, 0.7 and 0.1 to the query, one mail example at
  // 0.75, and one example filed under any.
  std::vector<Example> examples() {
    const std::vector<std::pair<std::string, double>> files = {
        {"files one", 0.9}, {"files two", 0.8}, {"files three", 0.7}, {"files four", 0.1}};
    std::vector<Example> result;
    for (const auto& [text, similarity] : files) {
      embedding_->setVector(text, atSimilarity(similarity));
      result.push_back({text, Route::files});
    }
    embedding_->setVector("mail one", atSimilarity(0.75));
    result.push_back({"mail one", Route::mail});
    embedding_->setVector("anything else", atSimilarity(0.3));
    result.push_back({"anything else", Route::any});
    embedding_->setVector("query one", {1, 0});
    return result;
  }

  const std::shared_ptr<FakeEmbeddingProvider> embedding_ =
      std::make_shared<FakeEmbeddingProvider>();
};

TEST_F(IntentRouterBlend, beforePreparationTheWordModelDecidesAlone) {
  IntentRouter router(examples(), embedding_);
  EXPECT_FALSE(router.isEmbeddingReady());
  EXPECT_EQ(router.predict("query one"), wordRouter(examples()).predict("query one"));
  EXPECT_EQ(embedding_->sentenceCalls(), 0) << "nothing is embedded before preparation";
}

TEST_F(IntentRouterBlend, nearestModelAveragesTheBestThreeSimilaritiesPerRoute) {
  IntentRouter router(examples(), embedding_);
  router.prepareEmbeddings();
  ASSERT_TRUE(router.isEmbeddingReady());
  router.setEmbeddingWeight(1.0);  // the nearest model alone

  // files: mean of 0.9, 0.8, 0.7 = 0.8 (0.1 left out); mail: 0.75; temperature 0.05.
  const double files = 1 / (1 + std::exp((0.75 - 0.8) / 0.05));
  const auto prediction = router.predict("query one");
  EXPECT_NEAR(probabilityOf(prediction, Route::files), files, kFloatTolerance);
  EXPECT_NEAR(probabilityOf(prediction, Route::mail), 1 - files, kFloatTolerance);
  EXPECT_EQ(probabilityOf(prediction, Route::calendar), 0) << "all twelve routes are ranked";
}

TEST_F(IntentRouterBlend, blendIsHalfAndHalfAndAnyKeepsItsWordValue) {
  IntentRouter router(examples(), embedding_);
  const auto word = wordRouter(examples()).predict("query one");
  router.prepareEmbeddings();
  EXPECT_DOUBLE_EQ(router.embeddingWeight(), 0.5);

  const double nearestFiles = 1 / (1 + std::exp((0.75 - 0.8) / 0.05));
  const auto blended = router.predict("query one");
  EXPECT_EQ(blended.ranked.size(), 13U) << "twelve blended routes and any";
  EXPECT_NEAR(probabilityOf(blended, Route::files),
              0.5 * nearestFiles + 0.5 * probabilityOf(word, Route::files), kFloatTolerance);
  EXPECT_NEAR(probabilityOf(blended, Route::mail),
              0.5 * (1 - nearestFiles) + 0.5 * probabilityOf(word, Route::mail), kFloatTolerance);
  EXPECT_EQ(probabilityOf(blended, Route::any), probabilityOf(word, Route::any));
  EXPECT_EQ(probabilityOf(blended, Route::terminal), 0);
}

TEST_F(IntentRouterBlend, queryWithoutVectorFallsBackToTheWordModel) {
  IntentRouter router(examples(), embedding_);
  router.prepareEmbeddings();
  EXPECT_EQ(router.predict("never embedded"), wordRouter(examples()).predict("never embedded"));
}

TEST_F(IntentRouterBlend, queryVectorOfAnotherLengthLeavesTheWordShareOnly) {
  IntentRouter router(examples(), embedding_);
  router.prepareEmbeddings();
  embedding_->setVector("odd query", {1, 0, 0});
  const auto word = wordRouter(examples()).predict("odd query");
  const auto blended = router.predict("odd query");
  EXPECT_NEAR(probabilityOf(blended, Route::files), 0.5 * probabilityOf(word, Route::files),
              kTolerance);
  EXPECT_EQ(probabilityOf(blended, Route::any), probabilityOf(word, Route::any));
}

TEST_F(IntentRouterBlend, placeholdersAreEmbeddedAsSampleWords) {
  IntentRouter router(examples(), embedding_);
  router.prepareEmbeddings();
  router.setEmbeddingWeight(1.0);
  embedding_->setVector("open application", {1, 0});
  EXPECT_EQ(router.predict("open APP").route, Route::files);
}

TEST_F(IntentRouterBlend, exampleLearnedAfterPreparationGetsItsRowAtOnce) {
  IntentRouter router(examples(), embedding_);
  router.prepareEmbeddings();
  router.setEmbeddingWeight(1.0);
  embedding_->setVector("meeting one", {1, 0});
  router.add("meeting one", Route::calendar);
  EXPECT_EQ(router.predict("query one").route, Route::calendar);
}

TEST_F(IntentRouterBlend, examplesWithoutUsableVectorsGetNoRow) {
  const std::vector<Example> known = examples();
  embedding_->setVector("zero", {0, 0});
  embedding_->setVector("longer", {1, 0, 0});
  std::vector<Example> all = {{"zero", Route::code}, {"unknown", Route::code}};
  all.insert(all.end(), known.begin(), known.end());
  all.push_back({"longer", Route::terminal});

  IntentRouter router(all, embedding_);
  router.prepareEmbeddings();
  router.setEmbeddingWeight(1.0);
  const auto prediction = router.predict("query one");
  EXPECT_EQ(probabilityOf(prediction, Route::code), 0) << "zero and missing vectors";
  EXPECT_EQ(probabilityOf(prediction, Route::terminal), 0) << "not the first row's length";
  EXPECT_GT(probabilityOf(prediction, Route::files), 0.5);
}

TEST_F(IntentRouterBlend, noUsableVectorAtAllLeavesTheRouterOnWords) {
  embedding_->setVector("zero", {0, 0});
  IntentRouter router({{"zero", Route::code}, {"unknown", Route::files}}, embedding_);
  router.prepareEmbeddings();
  EXPECT_FALSE(router.isEmbeddingReady());
}

TEST(IntentRouter, unavailableEmbeddingKeepsTheWordModel) {
  for (const auto& embedding : std::vector<std::shared_ptr<EmbeddingProvider>>{
           std::make_shared<UnavailableEmbeddingProvider>(),
           std::make_shared<FakeEmbeddingProvider>(/*sentences=*/false, /*words=*/false)}) {
    IntentRouter router({{"open APP", Route::apps}}, embedding);
    router.prepareEmbeddings();
    EXPECT_FALSE(router.isEmbeddingReady());
    EXPECT_EQ(router.predict("open APP").ranked.size(), 1U);
  }
}

}  // namespace
}  // namespace mivora
