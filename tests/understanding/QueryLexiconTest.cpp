#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "NamedRows.h"
#include "core/model/FileCategory.h"
#include "core/model/MivoraResources.h"
#include "core/runtime/Fatal.h"
#include "core/understanding/MivoraPlan.h"
#include "core/understanding/analysis/QueryLexicon.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kFatalMessage = "lexicon/query-words.json is missing or invalid";

constexpr std::array<std::string_view, 6> kOptionalKeys = {
    "calendarWords", "terminalWords", "appSources", "sourceOnlyApps", "messageWords",
    "fileFormats"};

// A lexicon with the 30 keys it first had and a file format, a few words each.
json completeDocument() {
  std::ifstream file(fs::path(MIVORA_TEST_FIXTURES) / "understanding/query-words-complete.json");
  return json::parse(file);
}

QueryLexicon decoded(const json& document) { return QueryLexicon::decode(document.dump()); }

TEST(QueryLexicon, decodesEveryShapeOfAllThirtyKeys) {
  const QueryLexicon lexicon = decoded(completeDocument());

  EXPECT_EQ(lexicon.functionWords,
            (QueryLexicon::WordSet{"about", "from", "the", "where", "which"}))
      << "a repeated word is held once";
  EXPECT_EQ(lexicon.relations.at("right after"), "after");
  EXPECT_EQ(lexicon.kinds.at("screenshot"), (std::vector<std::string>{"screenshot", "screen shot"}))
      << "word-list maps keep their order";
  EXPECT_EQ(lexicon.webContentHosts.at("video"),
            (std::vector<std::string>{"youtube.com", "vimeo.com"}));
  EXPECT_EQ(lexicon.appSources.at("Mail"), "mail");
  EXPECT_EQ(lexicon.standardFolders.at("downloads"), "Downloads");
  EXPECT_TRUE(lexicon.recentUseWords.contains("recently"));
  EXPECT_TRUE(lexicon.messageWords.contains("email"));
  EXPECT_EQ(lexicon.fileFormats.at("word"),
            (QueryLexicon::FileFormat{.kind = "document",
                                      .words = {"word documents", "docx"},
                                      .extensions = {"docx", "odt"}}));
}

TEST(QueryLexicon, mapValuesAreKeptUncheckedForTheirReadersToConvert) {
  const QueryLexicon lexicon = decoded(completeDocument());

  EXPECT_EQ(enumFromString<MivoraPlan::Task>(lexicon.taskVerbs.at("launch")), std::nullopt)
      << "\"Open\" names no task";
  EXPECT_EQ(enumFromString<MivoraPlan::Task>(lexicon.taskVerbs.at("open")), MivoraPlan::Task::open);
  EXPECT_EQ(enumFromString<FileCategory>("spreadsheet"), std::nullopt);
  EXPECT_TRUE(lexicon.kinds.contains("spreadsheet"));
}

TEST(QueryLexicon, absentOrNullOptionalKeysReadAsEmpty) {
  json absent = completeDocument();
  json null = completeDocument();
  for (const std::string_view key : kOptionalKeys) {
    absent.erase(std::string(key));
    null[std::string(key)] = nullptr;
  }
  for (const json& document : {absent, null}) {
    const QueryLexicon lexicon = decoded(document);
    EXPECT_TRUE(lexicon.calendarWords.empty());
    EXPECT_TRUE(lexicon.terminalWords.empty());
    EXPECT_TRUE(lexicon.appSources.empty());
    EXPECT_TRUE(lexicon.sourceOnlyApps.empty());
    EXPECT_TRUE(lexicon.messageWords.empty());
    EXPECT_TRUE(lexicon.fileFormats.empty());
    EXPECT_FALSE(lexicon.functionWords.empty());
  }
}

TEST(QueryLexicon, everyRequiredKeyMissingOrNullFailsTheDocument) {
  const json complete = completeDocument();
  std::size_t requiredKeys = 0;
  for (const auto& [key, value] : complete.items()) {
    if (std::find(kOptionalKeys.begin(), kOptionalKeys.end(), key) != kOptionalKeys.end()) continue;
    ++requiredKeys;
    SCOPED_TRACE(key);
    json missing = complete;
    missing.erase(key);
    json null = complete;
    null[key] = nullptr;
    EXPECT_THROW(decoded(missing), QueryLexicon::DecodingError);
    EXPECT_THROW(decoded(null), QueryLexicon::DecodingError);
  }
  EXPECT_EQ(requiredKeys, 25u);
}

struct ShapeCase {
  const char* name;
  const char* key;
  json value;
};

class LexiconShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(LexiconShape, aValueOfTheWrongShapeFailsTheDocumentNamingTheKey) {
  json document = completeDocument();
  document[GetParam().key] = GetParam().value;
  try {
    decoded(document);
    FAIL() << "a " << GetParam().key << " of the wrong shape was accepted";
  } catch (const QueryLexicon::DecodingError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with(GetParam().key)) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    QueryLexicon, LexiconShape,
    testing::Values(ShapeCase{"StringWhereAListIsDue", "functionWords", "the"},
                    ShapeCase{"NumberInsideAList", "webTLDs", json::array({"com", 3})},
                    ShapeCase{"ListWhereAMapIsDue", "taskVerbs", json::array({"open"})},
                    ShapeCase{"NumberAsAMapValue", "relations", json{{"during", 1}}},
                    ShapeCase{"StringWhereAWordListIsDue", "kinds", json{{"pdf", "pdf"}}},
                    ShapeCase{"NullInsideAWordList", "webContentHosts", json{{"video", {nullptr}}}},
                    ShapeCase{"OptionalKeyOfTheWrongShape", "calendarWords", "meeting"},
                    ShapeCase{"FormatWithoutExtensions", "fileFormats",
                              json{{"word", {{"kind", "document"}, {"words", {"docx"}}}}}},
                    ShapeCase{"FormatWithoutKind", "fileFormats",
                              json{{"word", {{"words", {"docx"}}, {"extensions", {"docx"}}}}}}),
    rowName);

TEST(QueryLexicon, aDocumentThatIsNoLexiconObjectFails) {
  EXPECT_THROW(QueryLexicon::decode("[]"), QueryLexicon::DecodingError);
  EXPECT_THROW(QueryLexicon::decode("{\"functionWords\": ["), QueryLexicon::DecodingError);
  EXPECT_THROW(QueryLexicon::decode(""), QueryLexicon::DecodingError);
}

TEST(QueryLexicon, unknownKeysAreIgnoredWhateverTheirShape) {
  json document = completeDocument();
  document["notes"] = 42;
  document["FunctionWords"] = "not the key functionWords";
  EXPECT_EQ(decoded(document), decoded(completeDocument()));
}

// Points the resource bundle at a temporary folder and lets `shared()` load anew.
class SharedQueryLexicon : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mivora-lexicon-XXXXXX").string();
    bundle_ = fs::path(mkdtemp(pattern.data())) / MivoraResources::kBundleName;
    fs::create_directories(bundle_ / "lexicon");
    MivoraResources::setBundle(MivoraResources::Bundle(bundle_));
    QueryLexicon::setShared(std::nullopt);
  }
  void TearDown() override {
    QueryLexicon::setShared(std::nullopt);
    MivoraResources::setBundle(std::nullopt);
    fs::remove_all(bundle_.parent_path());
  }

  void writeLexicon(const std::string& contents) const {
    std::ofstream(bundle_ / "lexicon/query-words.json") << contents;
  }

  static void expectFatal() {
    try {
      QueryLexicon::shared();
      FAIL() << "the lexicon was accepted";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.what(), kFatalMessage);
    }
  }

  fs::path bundle_;
};

TEST_F(SharedQueryLexicon, aBundleWithoutTheFileIsFatal) { expectFatal(); }

TEST_F(SharedQueryLexicon, anInvalidFileIsFatal) {
  json document = completeDocument();
  document["webTLDs"] = nullptr;
  writeLexicon(document.dump());
  expectFatal();
}

TEST_F(SharedQueryLexicon, isReadOnceAndKeptForTheLifeOfTheProgram) {
  writeLexicon(completeDocument().dump());
  const QueryLexicon& first = QueryLexicon::shared();
  fs::remove(bundle_ / "lexicon/query-words.json");

  EXPECT_EQ(&QueryLexicon::shared(), &first);
  EXPECT_EQ(first, decoded(completeDocument()));
}

TEST_F(SharedQueryLexicon, concurrentFirstUsesShareOneInstance) {
  writeLexicon(completeDocument().dump());
  constexpr std::size_t kThreads = 8;
  std::array<const QueryLexicon*, kThreads> seen{};
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < kThreads; ++i) {
      threads.emplace_back([&seen, i] { seen[i] = &QueryLexicon::shared(); });
    }
  }
  for (const QueryLexicon* lexicon : seen) EXPECT_EQ(lexicon, seen[0]);
}

}  // namespace
}  // namespace mivora
