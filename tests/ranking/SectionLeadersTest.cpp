#include "core/ranking/SectionLeaders.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "NamedRows.h"
#include "core/files/IndexQueryPath.h"
#include "core/model/MetadataKey.h"
#include "core/ranking/ResultGrouping.h"
#include "files/FileQueryTestSupport.h"
#include "files/PdfFixture.h"
#include "ranking/LexicalRankingSupport.h"

namespace mivora {
namespace {

using lexicalranking::contextAt;
using lexicalranking::file;
using lexicalranking::idsOf;
using lexicalranking::intentWith;
using lexicalranking::lexicalRanker;
using Words = std::vector<std::string>;

struct NameRow {
  const char* name;
  std::string title;
  Words words;
  bool expected;
};

class NamedByWords : public testing::TestWithParam<NameRow> {};

TEST_P(NamedByWords, theWholeNameWithOrWithoutItsExtensionReadsTheWords) {
  const NameRow& row = GetParam();
  EXPECT_EQ(SectionLeaders::isNamedByWords(file("/h/Documents/" + row.title), row.words),
            row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    SectionLeaders, NamedByWords,
    testing::Values(NameRow{"NameWithoutExtension", "report.pdf", {"report"}, true},
                    NameRow{"NameWithExtension", "report.pdf", {"report", "pdf"}, true},
                    NameRow{"OtherExtension", "report.odt", {"report"}, true},
                    NameRow{"CaseAside", "Report.PDF", {"report"}, true},
                    NameRow{"WordsOfAName", "quarterly-report.pdf", {"quarterly", "report"}, true},
                    NameRow{"LongerName", "quarterly-report-corrupt.pdf", {"report", "pdf"}, false},
                    NameRow{"NumberedCopy", "report-2.pdf", {"report"}, false},
                    NameRow{"WordsInAnotherOrder", "report-quarterly.pdf", {"quarterly", "report"},
                            false},
                    NameRow{"NoWords", "report.pdf", {}, false}),
    rowName);

SearchCandidate withMetadata(SearchCandidate candidate, std::string_view key) {
  candidate.metadata()[std::string(key)] = "true";
  return candidate;
}

TEST(SectionLeaders, leadersTakeTheFirstPlacesOfTheirOwnSectionOnly) {
  std::vector<SearchCandidate> ranked = {
      file("/h/Documents/quarterly-report-corrupt.pdf"),
      SearchCandidate({.id = "app", .type = SearchCandidateType::application, .title = "Reporter"}),
      file("/h/Documents/reports.pdf"),
      file("/h/code/render.js"),
      withMetadata(file("/h/code/report-utils.js"), MetadataKey::definesSymbol),
      file("/h/Documents/report.pdf"),
      file("/h/Documents/report.docx"),
  };
  SectionLeaders::lead(ranked, Words{"report"});
  EXPECT_EQ(idsOf(ranked), (Words{"/h/Documents/report.pdf", "app", "/h/Documents/report.docx",
                                  "/h/code/report-utils.js", "/h/code/render.js",
                                  "/h/Documents/quarterly-report-corrupt.pdf",
                                  "/h/Documents/reports.pdf"}));
}

TEST(SectionLeaders, anExactNameOfTwoWordsLeadsTheWholeList) {
  auto folder = [](const std::string& path) {
    return withMetadata(file(path), MetadataKey::isDir);
  };
  std::vector<SearchCandidate> ranked = {
      file("/h/Documents/tax-returns-checklist.md"),
      SearchCandidate({.id = "mail", .type = SearchCandidateType::webPage, .title = "Tax returns"}),
      file("/h/Documents/Tax Returns/2025-return.pdf"),
      folder("/h/Documents/Tax Returns"),
  };
  SectionLeaders::leadWithExactNames(ranked, Words{"tax", "returns"});
  EXPECT_EQ(idsOf(ranked), (Words{"/h/Documents/Tax Returns", "/h/Documents/tax-returns-checklist.md",
                                  "mail", "/h/Documents/Tax Returns/2025-return.pdf"}));

  std::vector<SearchCandidate> oneWord = {
      SearchCandidate({.id = "app", .type = SearchCandidateType::application, .title = "Calculator"}),
      folder("/h/Calculator"),
  };
  SectionLeaders::leadWithExactNames(oneWord, Words{"calculator"});
  EXPECT_EQ(idsOf(oneWord), (Words{"app", "/h/Calculator"})) << "one word names too much";
}

// A crawled home: the ranker's order of what the index answers.
class LeadersOfIndexAnswers : public testing::Test {
 protected:
  void write(const std::string& relative, const std::string& content, double modified) {
    indexertest::writeFile(fixture_.path(relative), content);
    indexertest::setModified(fixture_.path(relative), modified);
  }
  std::vector<SearchCandidate> ranked(const SearchIntent& intent) {
    auto found = IndexQueryPath(fixture_.base.store, IndexPolicy::defaultPolicy()).candidates(intent);
    return lexicalRanker().rank(std::move(found), intent, contextAt(), false);
  }
  std::vector<std::string> rankedTitles(const SearchIntent& intent) {
    return filequerytest::titlesOf(ranked(intent));
  }
  // The title heading each section the launcher would show, sorted.
  std::vector<std::string> sectionHeads(const SearchIntent& intent) {
    std::vector<std::string> sections;
    std::vector<std::string> heads;
    for (const SearchCandidate& candidate : ranked(intent)) {
      const std::string section = ResultGrouping::sectionTitle(candidate);
      if (std::ranges::find(sections, section) != sections.end()) continue;
      sections.push_back(section);
      heads.push_back(candidate.title());
    }
    std::ranges::sort(heads);
    return heads;
  }

  filequerytest::FixtureHome fixture_;
};

// Seconds since 1970 relative to the ranking's "now": the longer names are the fresher ones.
constexpr double kRankedAt = filequerytest::kBaseInstant;
constexpr double kOlder = kRankedAt - 60 * 86'400.0;
constexpr double kNewer = kRankedAt - 600;

TEST_F(LeadersOfIndexAnswers, exactFileNameIsTheTopHitOfItsSection) {
  write("Documents/report.pdf", pdffixture::document({"Summary"}), kOlder);
  write("Documents/report.zip", "", kOlder);
  write("Documents/quarterly-report-corrupt.pdf",
        pdffixture::document({"report report pdf report"}), kNewer);
  write("Documents/reports-2024.pdf", pdffixture::document({"report pdf"}), kNewer);
  fixture_.base.crawl();
  struct Case {
    const char* name;
    SearchIntent intent;
    Words heads;  // sorted
  };
  const Case cases[] = {
      {"reveal report.pdf", intentWith({"report", "pdf"}, {.resourceType = ResourceType::file(
                                                               FileCategory::pdf)}),
       {"report.pdf"}},
      {"report", intentWith({"report"}), {"report.pdf", "report.zip"}},
  };
  for (const Case& c : cases) EXPECT_EQ(sectionHeads(c.intent), c.heads) << c.name;
  EXPECT_EQ(rankedTitles(intentWith({"report", "pdf"})).front(), "report.pdf");
}

TEST_F(LeadersOfIndexAnswers, fileDefiningTheSymbolRanksAboveFilesUsingIt) {
  write("code/shop/package.json", R"({"name": "shop", "version": "1.0.0"})", kOlder);
  write("code/shop/src/cart.js",
        "export function calculateCartTotal(items) {\n"
        "  return items.reduce((sum, item) => sum + item.price * item.quantity, 0);\n"
        "}\n",
        kOlder);
  write("code/shop/src/checkout.js",
        "import { calculateCartTotal } from \"./cart.js\";\n\n"
        "export function checkout(cart) {\n"
        "  const total = calculateCartTotal(cart.items);\n"
        "  return { total, paid: false };\n"
        "}\n",
        kNewer);
  write("code/pricing/pyproject.toml", "[project]\nname = \"pricing\"\n", kOlder);
  write("code/pricing/discounts.py",
        "def apply_discount(total, rate):\n    return total * (1 - rate)\n", kOlder);
  write("code/pricing/orders.py",
        "from discounts import apply_discount\n\n\n"
        "def order_total(order):\n    return apply_discount(order.total, order.rate)\n",
        kNewer);
  fixture_.base.crawl();
  struct Case {
    const char* query;
    Words keywords;
    Words expected;
  };
  const Case cases[] = {
      {"where is calculateCartTotal defined", {"calculateCartTotal"}, {"cart.js", "checkout.js"}},
      {"where is apply_discount defined", {"apply_discount"}, {"discounts.py", "orders.py"}},
  };
  for (const Case& c : cases) {
    SearchIntent intent = intentWith(c.keywords);
    intent.rawQuery = c.query;
    EXPECT_EQ(rankedTitles(intent), c.expected) << c.query;
  }
}

}  // namespace
}  // namespace mivora
