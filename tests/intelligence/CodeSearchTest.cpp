#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/intelligence/CodeSearch.h"
#include "core/model/MetadataKey.h"
#include "core/store/CodeChunker.h"
#include "platform/ProcessRunner.h"
#include "store/ScratchFolder.h"
#include "store/StoreTestSupport.h"

namespace mivora {
namespace {

using Strings = std::vector<std::string>;

CodeHit hitWith(std::string path, std::string body, int startLine = 1, double rank = -1,
                bool isTest = false) {
  return CodeHit{.path = std::move(path),
                 .language = "python",
                 .kind = CodeChunk::Kind::function,
                 .startLine = startLine,
                 .isTest = isTest,
                 .rank = rank,
                 .body = std::move(body)};
}

Strings lineNumbersAndTexts(const std::vector<CodeSearch::Place>& places) {
  Strings out;
  for (const auto& place : places) out.push_back(std::to_string(place.line) + " " + place.text);
  return out;
}

TEST(CodeSearchTerms, cleansSplitsAndDeduplicates) {
  struct Case {
    Strings keywords;
    Strings terms;
  };
  const std::vector<Case> cases = {
      {{"getUserName"}, {"get", "user", "name"}},
      {{"?!", "a"}, {}},
      {{"ab"}, {"ab"}},
      {{"parse", "Parse", "parse_date"}, {"parse", "date"}},
      {{"AND", "NEAR", "x:y"}, {"and", "near", "xy"}},
      {{"Résumé"}, {"résumé"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeSearch::searchTerms(c.keywords), c.terms) << testing::PrintToString(c.keywords);
  }
}

TEST(CodeSearchExpression, phrasesPrefixesAndJoinedNeighbours) {
  EXPECT_EQ(CodeSearch::expression({"fetch", "candidates"}, true),
            "{symbol imports identifiers} : ((\"fetch\"* OR \"fetchcandidates\"*) AND "
            "(\"candidates\"* OR \"fetchcandidates\"*))");
  EXPECT_EQ(CodeSearch::expression({"ab"}, false), "{symbol imports identifiers} : (\"ab\")");
  EXPECT_EQ(CodeSearch::expression({"get", "user", "name"}, false),
            "{symbol imports identifiers} : ((\"get\"* OR \"getuser\"*) OR "
            "(\"user\"* OR \"getuser\"* OR \"username\"*) OR (\"name\"* OR \"username\"*))");
}

class CodeSearchStore : public ::testing::Test {
 protected:
  // Indexes the source text as the crawler does: cut into chunks by the chunker.
  void add(const std::string& path, const std::string& source) {
    IndexEntry entry = storetest::entry(path);
    entry.record.projectRoot = "/p";
    entry.code = CodeChunker::chunks(source, "python", CodeChunker::isTestPath(path));
    store.upsert({entry}, 1);
  }

  MivoraStore store{std::nullopt};
};

TEST_F(CodeSearchStore, expressionsAreAcceptedAndFtsWordsStayPhrases) {
  add("/p/app/fetching.py", "def fetch_candidates(query):\n    near = query.near\n    return near\n");
  const auto hits = store.codeMatches(CodeSearch::expression({"fetch", "candidates"}, true),
                                      std::nullopt, 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].path, "/p/app/fetching.py");
  EXPECT_EQ(CodeSearch::candidates({"NEAR"}, std::nullopt, store, 10).size(), 1u)
      << "an FTS5 operator word is searched as a word";
  for (const Strings& words : {Strings{"AND"}, Strings{"x:y"}, Strings{"OR", "NOT"}}) {
    EXPECT_TRUE(CodeSearch::candidates(words, std::nullopt, store, 10).empty());
  }
  EXPECT_TRUE(store.codeMatches("\"open AND (", std::nullopt, 10).empty())
      << "a rejected expression finds nothing";
}

TEST_F(CodeSearchStore, theWordsOfOneIdentifierAreNeverSearchedApart) {
  add("/p/app/sales.py", "def load_monthly_sales(path):\n    return open(path).read()\n");
  struct Case {
    const char* name;
    Strings keywords;
    std::size_t files;
  };
  const Case cases[] = {
      {"an identifier found nowhere", {"crumb_sales"}, 0},
      {"a camel-case one", {"crumbSales"}, 0},
      {"an identifier found whole", {"monthly_sales"}, 1},
      {"two words, one of them found", {"crumb", "sales"}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeSearch::candidates(c.keywords, std::nullopt, store, 10).size(), c.files) << c.name;
  }
}

TEST(CodeSearchLines, numbersCountEmptyLinesAndFullMatchesWin) {
  const CodeHit hit = hitWith("/p/a.py", "def f():\n\n    fetch(candidates)\n    fetch()\n", 10);
  EXPECT_EQ(lineNumbersAndTexts(CodeSearch::matchingLines(hit, {"fetch", "candidates"}, {})),
            Strings{"12 fetch(candidates)"});
  EXPECT_EQ(lineNumbersAndTexts(CodeSearch::matchingLines(hit, {"fetch", "zebra"}, {})),
            (Strings{"12 fetch(candidates)", "13 fetch()"}))
      << "without a full match the partial lines count";

  std::string many;
  for (int i = 0; i < 8; ++i) many += "x = token\n";
  EXPECT_EQ(CodeSearch::matchingLines(hitWith("/p/b.py", many), {"token"}, {}).size(), 5u);
}

TEST(CodeSearchLines, wholeWordNormalisesUnderscoresOnBothSides) {
  const CodeHit hit = hitWith("/p/a.py", "x = parse_date(s)\ny = parseDate(s)\nz = parse_dates(s)\n");
  const CodeSearch::LineMatching wholeWord{.caseSensitive = false, .wholeWord = true};
  EXPECT_EQ(lineNumbersAndTexts(CodeSearch::matchingLines(hit, {"parse_date"}, wholeWord)),
            (Strings{"1 x = parse_date(s)", "2 y = parseDate(s)"}));
}

TEST(CodeSearchGrouping, mergesPlacesAndPutsTestFilesLast) {
  const std::vector<CodeHit> hits = {
      hitWith("/p/tests/test_a.py", "token = 1\n", 1, -9, /*isTest=*/true),
      hitWith("/p/b.py", "token = 1\ntoken = 2\n", 3, -2),
      hitWith("/p/b.py", "token = 2 again\ntoken = 3\n", 4, -8),
      hitWith("/p/c.py", "nothing here\n", 1, -5),
  };
  const auto uses = CodeSearch::groupByFile(hits, {"token"}, {});
  ASSERT_EQ(uses.size(), 3u);
  EXPECT_EQ(uses[0].path, "/p/c.py");
  EXPECT_EQ(uses[1].path, "/p/b.py");
  EXPECT_EQ(uses[1].bestRank, -2);
  EXPECT_EQ(lineNumbersAndTexts(uses[1].places),
            (Strings{"3 token = 1", "4 token = 2", "5 token = 3"}));
  EXPECT_EQ(uses[2].path, "/p/tests/test_a.py") << "a test file after every other file";

  const SearchCandidate bare = CodeSearch::usageCandidate(uses[0], "token", 0, "Code");
  EXPECT_EQ(bare.subtitle(), "p");
  EXPECT_EQ(bare.metadataValue("openWithLine"), "1");
  EXPECT_EQ(bare.metadataValue("preview"), "");
  const SearchCandidate used = CodeSearch::usageCandidate(uses[1], "token", 1, "Code");
  EXPECT_EQ(used.id(), "codeuse::token::/p/b.py");
  EXPECT_EQ(used.subtitle(), "L3: token = 1  \u00B7  3 places");
  EXPECT_EQ(used.metadataValue("openWithLine"), "3");
  EXPECT_DOUBLE_EQ(used.localScore(), 0.5 - 0.0001);
}

TEST(CodeSearchCandidates, definitionRowOpensAtItsLine) {
  CodeHit hit = hitWith("/p/app/dates.py", "def parse_date(text):\n", 7);
  hit.symbol = "parse_date";
  hit.signature = "def parse_date(text):";
  const SearchCandidate row = CodeSearch::definitionCandidate(hit, 2, "Defined in");
  EXPECT_EQ(row.id(), "codedef::/p/app/dates.py:7");
  EXPECT_EQ(row.title(), "parse_date()");
  EXPECT_EQ(row.subtitle(), "dates.py:7 \u00B7 app");
  EXPECT_DOUBLE_EQ(row.localScore(), 1.0 - 0.0002);
  EXPECT_EQ(row.metadata(), (CandidateMetadata{{"section", "Defined in"},
                                                {"openWithLine", "7"},
                                                {"chunkType", "code"},
                                                {"preview", "def parse_date(text):"},
                                                {"why", "code-match"},
                                                {"folder", "app"},
                                                {"symbol", "parse_date"},
                                                {"language", "python"}}));
}

Strings sectionsOf(const std::vector<SearchCandidate>& rows) {
  Strings sections;
  for (const auto& row : rows) sections.push_back(row.metadataValue("section").value_or(""));
  return sections;
}

QueryPlan symbolPlan(const std::string& symbol, bool wantsUsages) {
  QueryPlan plan;
  plan.source = QueryPlan::Source::code;
  plan.symbol = symbol;
  plan.wantsUsages = wantsUsages;
  return plan;
}

TEST_F(CodeSearchStore, symbolAnswers) {
  for (int i = 0; i < 12; ++i) {
    add("/p/r" + std::to_string(i) + ".py", "def render(page):\n    return page\n");
  }
  const auto definitionsOnly = CodeSearch::answer(symbolPlan("render", false), {}, store);
  ASSERT_TRUE(definitionsOnly);
  EXPECT_EQ(definitionsOnly->summary, "12 definitions of render");
  EXPECT_EQ(sectionsOf(definitionsOnly->candidates), Strings(8, "Definitions"));

  const auto unused = CodeSearch::answer(symbolPlan("render", true), {}, store);
  ASSERT_TRUE(unused);
  EXPECT_EQ(unused->summary, "render isn\u2019t used anywhere I can see");
  EXPECT_EQ(sectionsOf(unused->candidates), Strings(8, "Defined in"));

  add("/p/main.py", "from r0 import render\n\ndef main():\n    render(1)\n");
  const auto once = CodeSearch::answer(symbolPlan("render", true), {}, store);
  ASSERT_TRUE(once);
  EXPECT_EQ(once->summary, "render is used in 1 file");
  EXPECT_EQ(once->candidates.back().metadataValue("section"), "Used in 1 file \u00B7 render");
  EXPECT_EQ(once->candidates.back().metadataValue("openWithLine"), "1");

  EXPECT_FALSE(CodeSearch::answer(symbolPlan("nowhere_at_all", true), {}, store));
}

TEST_F(CodeSearchStore, snakeCaseSymbolFindsItsUsages) {
  add("/p/dates.py", "def parse_date(text):\n    return text\n");
  add("/p/feed.py", "from dates import parse_date\n\n\ndef load(x):\n    return parse_date(x)\n");
  add("/p/mail.py", "import dates\n\n\ndef when(m):\n    return dates.parse_date(m)\n");
  const auto answer = CodeSearch::answer(symbolPlan("parse_date", true), {}, store);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->summary, "parse_date is used in 2 files");
  std::set<std::string> rows;
  for (const auto& row : answer->candidates) rows.insert(row.id());
  EXPECT_EQ(rows, (std::set<std::string>{"codedef::/p/dates.py:1", "codeuse::parse_date::/p/feed.py",
                                         "codeuse::parse_date::/p/mail.py"}));
  EXPECT_EQ(answer->candidates.front().id(), "codedef::/p/dates.py:1");
}

TEST_F(CodeSearchStore, aOneWordRequestNamingADeclaredSymbolIsLookedUpAsThatSymbol) {
  add("/p/email/quoprimime.py", "def quote(c):\n    return '=%02X' % ord(c)\n");
  add("/p/email/utils.py", "from quoprimime import quote\n\n\ndef fold(s):\n    return quote(s)\n");
  add("/p/email/message.py", "class Message:\n    pass\n");
  QueryPlan plan;
  plan.source = QueryPlan::Source::code;
  plan.conceptText = "quote";
  for (const Strings& keywords : {Strings{"definition", "quote"}, Strings{}, Strings{"quote"}}) {
    SCOPED_TRACE(testing::PrintToString(keywords));
    const auto answer = CodeSearch::answer(plan, keywords, store);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->summary, "1 definition of quote");
    ASSERT_EQ(answer->candidates.size(), 1u);
    EXPECT_EQ(answer->candidates.front().id(), "codedef::/p/email/quoprimime.py:1");
  }
  // Case-folded, and spelled as declared.
  const auto folded = CodeSearch::answer(plan, {"definition", "message"}, store);
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded->summary, "1 definition of Message");
  // A word no symbol is named after stays a concept.
  const auto byConcept = CodeSearch::answer(plan, {"ord"}, store);
  ASSERT_TRUE(byConcept);
  EXPECT_EQ(byConcept->summary, "ord appears in 1 file");
}

TEST_F(CodeSearchStore, kindWordsAreNoSearchTermsAndEveryCountedFileShowsItsLine) {
  add("/p/dates.py", "def parse_date(text):\n    return text\n");
  add("/p/feed.py", "def load(x):\n    return parse_date(x)\n");
  // Mentions a function, but parses no date.
  add("/p/other.py", "def function_table():\n    return {}\n");
  QueryPlan plan;
  plan.source = QueryPlan::Source::code;
  plan.conceptText = "parse date";
  const auto answer = CodeSearch::answer(plan, {"function", "parse", "date", "callers"}, store);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->summary, "parse date appears in 1 file");
  for (const SearchCandidate& row : answer->candidates) {
    EXPECT_NE(row.path()->filePath(), "/p/other.py");
    if (row.id().starts_with("codeuse::")) {
      EXPECT_TRUE(row.subtitle()->starts_with("L2: return parse_date(x)")) << *row.subtitle();
    }
  }
}

TEST_F(CodeSearchStore, conceptAnswerWidensWithRelatedTermsOnlyWhenNeeded) {
  add("/p/auth/session.py", "def sign_in_user(name):\n    return token_for(name)\n");
  add("/p/views.py", "def home(request):\n    sign_in_user(request.user)\n");
  QueryPlan plan;
  plan.source = QueryPlan::Source::code;
  plan.conceptText = "sign in user";
  const auto found = CodeSearch::answer(plan, {}, store);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->candidates.front().id(), "codedef::/p/auth/session.py:1");
  EXPECT_EQ(found->summary, "sign in user appears in 1 file");

  EXPECT_FALSE(CodeSearch::answer(plan, {"zebra", "login"}, store)) << "no hit in either pass";
  plan.relatedTerms = {"token"};
  const auto widened = CodeSearch::answer(plan, {"zebra", "login"}, store);
  ASSERT_TRUE(widened);
  EXPECT_EQ(widened->summary, "zebra login appears in 1 file");
  EXPECT_FALSE(CodeSearch::answer(plan, {"?!", "a"}, store)) << "keywords without terms";
}

// A real tree: the json package of Python's standard library copied into a project, indexed as
// the crawl indexes it. Every line the usages list is a line grep -w finds in the code (the
// comments and strings blanked by Python's own tokenizer, as the index leaves them out), and
// every such line is listed, with the count of files in the summary.
TEST(CodeSearchRealTree, usagesAreTheLinesGrepFindsInTheCode) {
  namespace fs = std::filesystem;
  const fs::path package = "/usr/lib/python3.11/json";
  if (!fs::is_directory(package)) GTEST_SKIP() << "no Python 3.11 standard library";
  const storetest::ScratchFolder folder;
  const fs::path project = folder / "project";
  fs::create_directories(project);
  std::ofstream(project / "pyproject.toml") << "[project]\nname = \"json-copy\"\n";
  fs::copy(package, project / "json", fs::copy_options::recursive);
  const fs::path mirror = folder / "mirror";
  const fs::path script = fs::path(MIVORA_TEST_FIXTURES).parent_path().parent_path() / "bench" /
                          "code-only-mirror.py";
  ProcessRunner::Options options;
  options.timeout = std::chrono::seconds(60);
  if (!ProcessRunner::shared()->run({"/usr/bin/python3", script.string(), project.string(), mirror.string()},
                                    options).succeeded()) {
    GTEST_SKIP() << "python3 is not installed";
  }
  MivoraStore store(std::nullopt);
  for (const auto& item : fs::recursive_directory_iterator(project)) {
    auto chunks = CodeChunker::chunks(item.path());
    if (!item.is_regular_file() || !chunks) continue;
    IndexEntry entry = storetest::entry(item.path().string());
    entry.record.projectRoot = project.string();
    entry.code = std::move(*chunks);
    store.upsert({entry}, 1);
  }
  for (const std::string symbol :
       {"JSONDecodeError", "scanstring", "py_encode_basestring_ascii", "_default_encoder",
        "make_scanner", "JSONObject"}) {
    SCOPED_TRACE(symbol);
    const auto grep = ProcessRunner::shared()->run(
        {"grep", "-rnw", "--include=*.py", "-e", symbol, mirror.string()}, options);
    std::set<std::string> expected;
    std::set<std::string> expectedFiles;
    std::istringstream lines(grep.output);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t second = line.find(':', line.find(':') + 1);
      const std::string place = line.substr(mirror.string().size(), second - mirror.string().size());
      expected.insert(place);
    }
    const auto answer = CodeSearch::answer(symbolPlan(symbol, true), {}, store);
    ASSERT_TRUE(answer);
    std::set<std::string> found;
    std::set<std::string> definitions;
    for (const SearchCandidate& row : answer->candidates) {
      const std::string path = row.path()->filePath().substr(project.string().size());
      if (row.id().starts_with("codedef::")) {
        definitions.insert(path + ":" + *row.metadataValue("openWithLine"));
        found.insert(path + ":" + *row.metadataValue("openWithLine"));
        continue;
      }
      std::istringstream preview(*row.metadataValue(std::string(MetadataKey::preview)));
      for (std::string line; std::getline(preview, line);) {
        found.insert(path + ":" + line.substr(1, line.find(':') - 1));
      }
    }
    EXPECT_EQ(found, expected);
    for (const std::string& place : expected) {
      if (!definitions.contains(place)) expectedFiles.insert(place.substr(0, place.find(':')));
    }
    EXPECT_TRUE(answer->summary.ends_with(" " + std::to_string(expectedFiles.size()) + " file" +
                                          (expectedFiles.size() == 1 ? "" : "s")) ||
                expectedFiles.empty())
        << answer->summary;
  }
}

}  // namespace
}  // namespace mivora
