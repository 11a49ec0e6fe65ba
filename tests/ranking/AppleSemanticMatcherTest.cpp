#include <gtest/gtest.h>

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/ranking/AppleSemanticMatcher.h"
#include "platform/EmbeddingProvider.h"
#include "platform/fake/FakeEmbeddingProvider.h"
#include "platform/linux/UnavailableEmbeddingProvider.h"

namespace mivora {
namespace {

struct NormalizationCase {
  const char* name;
  const char* text;
  const char* expected;
};

class SemanticNormalization : public testing::TestWithParam<NormalizationCase> {};

TEST_P(SemanticNormalization, givesTheComparisonForm) {
  EXPECT_EQ(AppleSemanticMatcher::normalizeForEmbedding(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    AppleSemanticMatcher, SemanticNormalization,
    testing::Values(
        NormalizationCase{"extensionRemoved", "Quarterly Report.pdf", "quarterly report"},
        NormalizationCase{"lastTenCharactersTakenForAnExtension", "Quarterly.Report.Final2024",
                          "quarterly report"},
        NormalizationCase{"extensionWithASpaceStays", "notes 2.0 final", "notes 2 0 final"},
        NormalizationCase{"leadingDotIsNoExtension", ".gitignore", "gitignore"},
        NormalizationCase{"longExtensionStays", "archive.verylongsuffix", "archive verylongsuffix"},
        NormalizationCase{"camelCaseSplit", "myFileName", "my file name"},
        NormalizationCase{"capitalRunNotSplit", "ABCReport", "abcreport"},
        NormalizationCase{"punctuationBecomesOneSpace", "  budget -- 2024__final!! ",
                          "budget 2024 final"},
        NormalizationCase{"lettersAndMarksKept", "Café_Menü", "café menü"},
        NormalizationCase{"punctuationOnlyIsEmpty", "?!.", ""}),
    rowName);

// Sentence vectors only for the named texts, and no word embedding.
std::shared_ptr<FakeEmbeddingProvider> sentencesOnly(
    std::vector<std::pair<std::string, std::vector<double>>> vectors) {
  auto embeddings = std::make_shared<FakeEmbeddingProvider>(/*sentences=*/true, /*words=*/false);
  embeddings->setPlaceUnknownTexts(false);
  for (auto& [text, vector] : vectors) embeddings->setVector(text, vector);
  return embeddings;
}

class SemanticMatcherTest : public testing::Test {
 protected:
  std::shared_ptr<FakeEmbeddingProvider> embeddings_ = std::make_shared<FakeEmbeddingProvider>();
  AppleSemanticMatcher matcher_{embeddings_};
};

TEST(AppleSemanticMatcherWithoutEmbeddings, equalNamesMatchFullyAndOthersNotAtAll) {
  const AppleSemanticMatcher matcher(std::make_shared<UnavailableEmbeddingProvider>());
  EXPECT_FALSE(matcher.hasSentenceEmbedding());
  EXPECT_DOUBLE_EQ(matcher.similarity("Report.PDF", "report"), 1.0);
  EXPECT_DOUBLE_EQ(matcher.similarity("budget", "finance plan"), 0.0);
  EXPECT_DOUBLE_EQ(matcher.similarity("", "report"), 0.0);
  EXPECT_DOUBLE_EQ(matcher.similarity("?!", "?!"), 0.0) << "both normalise to nothing";
  EXPECT_EQ(matcher.wordDistance("a", "b"), std::nullopt);
  EXPECT_TRUE(matcher.semanticNeighbors("report", 3).empty());
}

TEST(AppleSemanticMatcherOverThePlatform, isUnavailableOnLinux) {
  const AppleSemanticMatcher matcher(platformDefault<EmbeddingProvider>());
  EXPECT_FALSE(matcher.hasSentenceEmbedding());
  EXPECT_DOUBLE_EQ(matcher.similarity("report.pdf", "Report"), 1.0);
}

TEST(AppleSemanticMatcherSentences, scoreIsTheClampedCosine) {
  const AppleSemanticMatcher matcher(sentencesOnly({{"budget", {1, 0}},
                                                    {"finance plan", {0.6, 0.8}},
                                                    {"holiday", {-1, 0}},
                                                    {"odd", {1, 0, 0}}}));
  EXPECT_NEAR(matcher.similarity("Budget", "Finance_Plan"), 0.6, 1e-12);
  EXPECT_DOUBLE_EQ(matcher.similarity("budget", "holiday"), 0.0) << "negative cosine clamps";
  EXPECT_DOUBLE_EQ(matcher.similarity("budget", "odd"), 0.0) << "dimensions differ";
  EXPECT_DOUBLE_EQ(matcher.similarity("budget", "unplaced"), 0.0) << "no vector";
}

struct WordCase {
  const char* name;
  const char* query;
  const char* target;
  double distance;
  double expected;
};

class SemanticWordScore : public testing::TestWithParam<WordCase> {};

TEST_P(SemanticWordScore, followsTheNearestWordPair) {
  const auto embeddings =
      std::make_shared<FakeEmbeddingProvider>(/*sentences=*/false, /*words=*/true);
  embeddings->setDistance("invoice", "receipt", GetParam().distance);
  embeddings->setDistance("cat", "kitten", GetParam().distance);
  embeddings->setDistance("invoice2024", "receipt", GetParam().distance);
  const AppleSemanticMatcher matcher(embeddings);
  EXPECT_NEAR(matcher.similarity(GetParam().query, GetParam().target), GetParam().expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    AppleSemanticMatcher, SemanticWordScore,
    testing::Values(WordCase{"closeWords", "invoice", "old receipt", 0.5, 0.9},
                    WordCase{"distanceOne", "invoice", "receipt", 1.0, 0.9 * 0.68},
                    WordCase{"justUnderTheCut", "invoice", "receipt", 1.0999, 0.9 * 0.60008},
                    WordCase{"unrelatedAtTheCut", "invoice", "receipt", 1.1, 0.0},
                    WordCase{"threeLetterWordsNotCompared", "cat", "kitten", 0.1, 0.0},
                    WordCase{"wordsWithDigitsNotCompared", "invoice2024", "receipt", 0.1, 0.0}),
    rowName);

TEST_F(SemanticMatcherTest, theBetterOfSentenceAndWordScoresCounts) {
  embeddings_->setVector("invoice", {1, 0});
  embeddings_->setVector("receipt", {0.3, 0.954});
  embeddings_->setDistance("invoice", "receipt", 0.5);
  EXPECT_NEAR(matcher_.similarity("invoice", "receipt"), 0.9, 1e-12);
  embeddings_->setDistance("invoice", "receipt", 1.5);
  embeddings_->setDistance("invoice", "bill", 1.5);
  embeddings_->setVector("bill", {0.95, 0.312});
  EXPECT_NEAR(matcher_.similarity("invoice", "bill"),
              AppleSemanticMatcher::cosineSimilarity(std::vector<double>{1, 0},
                                                     std::vector<double>{0.95, 0.312}),
              1e-12);
}

TEST_F(SemanticMatcherTest, vectorsAndWordDistancesAreAskedForOnce) {
  matcher_.similarity("quarterly budget", "finance overview");
  const auto sentenceCalls = embeddings_->sentenceCalls();
  const auto wordCalls = embeddings_->wordCalls();
  EXPECT_EQ(sentenceCalls, 2);
  EXPECT_EQ(wordCalls, 4) << "two query words by two target words";

  matcher_.similarity("Quarterly_Budget.xlsx", "financeOverview");
  EXPECT_EQ(embeddings_->sentenceCalls(), sentenceCalls) << "same normalised texts";
  EXPECT_EQ(embeddings_->wordCalls(), wordCalls);
}

TEST(AppleSemanticMatcherFolders, folderWordsAreSetAsideForFolderNames) {
  const AppleSemanticMatcher matcher(sentencesOnly({{"my projects", {1, 0}},
                                                    {"projects", {0.6, 0.8}},
                                                    {"projects folder directory", {0.8, 0.6}}}));
  EXPECT_NEAR(matcher.folderSimilarity("my projects folder", "Projects"), 0.8, 1e-12)
      << "the better of the name alone and the name with folder words";
  EXPECT_DOUBLE_EQ(matcher.folderSimilarity("projects folder", "Projects"), 1.0);
  EXPECT_DOUBLE_EQ(matcher.folderSimilarity("Projects Directory", "projects"), 1.0);
  EXPECT_DOUBLE_EQ(matcher.folderSimilarity("folder", "Folder"), 1.0)
      << "equal before any word is removed";
  EXPECT_DOUBLE_EQ(matcher.folderSimilarity("", "Projects"), 0.0);
}

TEST(AppleSemanticMatcherScreenText, comparesTheFirstTerms) {
  const AppleSemanticMatcher matcher(sentencesOnly({}));
  const std::vector<std::string> terms = {"Quarterly", "Report", "Draft"};
  EXPECT_DOUBLE_EQ(matcher.ocrSimilarity("quarterly report", terms, 2), 1.0);
  EXPECT_DOUBLE_EQ(matcher.ocrSimilarity("quarterly report", terms, 3), 0.0);
  EXPECT_DOUBLE_EQ(matcher.ocrSimilarity("quarterly report", {}, 48), 0.0);
}

TEST_F(SemanticMatcherTest, wordQuestionsUseLowerCasedWords) {
  embeddings_->setDistance("invoice", "receipt", 0.7);
  embeddings_->setNeighbors("invoice", {"bill", "receipt", "statement"});
  EXPECT_EQ(matcher_.wordDistance("Invoice", "RECEIPT"), 0.7);
  EXPECT_EQ(matcher_.semanticNeighbors("INVOICE", 2),
            (std::vector<std::string>{"bill", "receipt"}));
}

// A letters-only word for each number, so every word of a test is a distinct comparable word.
std::string letterWord(std::size_t number) {
  std::string word = "w";
  for (int i = 0; i < 4; ++i) {
    word += static_cast<char>('a' + number % 26);
    number /= 26;
  }
  return word;
}

std::string words(std::size_t first, std::size_t count) {
  std::string text;
  for (std::size_t i = first; i < first + count; ++i) {
    if (!text.empty()) text += ' ';
    text += letterWord(i);
  }
  return text;
}

TEST(AppleSemanticMatcherWordCache, isEmptiedOnlyAfterPassingItsLimit) {
  const auto embeddings =
      std::make_shared<FakeEmbeddingProvider>(/*sentences=*/false, /*words=*/true);
  const AppleSemanticMatcher matcher(embeddings);
  matcher.similarity(words(0, 400), words(1000, 250));  // 100,000 pairs
  matcher.similarity(words(2000, 1), words(3000, 1));   // added: 100,001
  ASSERT_EQ(embeddings->wordCalls(), 100'001);

  matcher.similarity(words(0, 1), words(1000, 1));
  EXPECT_EQ(embeddings->wordCalls(), 100'001) << "still cached";

  matcher.similarity(words(4000, 1), words(5000, 1));  // empties the cache, then stored
  matcher.similarity(words(0, 1), words(1000, 1));
  EXPECT_EQ(embeddings->wordCalls(), 100'003) << "the old pair was asked again";
  matcher.similarity(words(4000, 1), words(5000, 1));
  EXPECT_EQ(embeddings->wordCalls(), 100'003) << "the new pair stayed";
}

TEST_F(SemanticMatcherTest, prewarmFillsTheVectorCache) {
  matcher_.prewarm({"Quarterly Report.pdf", "", "?!", "Documents Quarterly Report.pdf"});
  EXPECT_EQ(embeddings_->sentenceCalls(), 2) << "empty texts are skipped";
  matcher_.prewarm({"quarterly report"});
  matcher_.similarity("quarterly report", "documents quarterly report");
  EXPECT_EQ(embeddings_->sentenceCalls(), 2);
}

TEST_F(SemanticMatcherTest, prewarmStopsWhenCancelled) {
  std::stop_source stop;
  stop.request_stop();
  matcher_.prewarm({"alpha", "beta"}, stop.get_token());
  EXPECT_EQ(embeddings_->sentenceCalls(), 0);
}

TEST(AppleSemanticMatcherPrewarm, computesNothingWithoutASentenceEmbedding) {
  const auto embeddings =
      std::make_shared<FakeEmbeddingProvider>(/*sentences=*/false, /*words=*/true);
  const AppleSemanticMatcher matcher(embeddings);
  matcher.prewarm({"alpha", "beta"});
  EXPECT_EQ(embeddings->sentenceCalls(), 0);
}

}  // namespace
}  // namespace mivora
