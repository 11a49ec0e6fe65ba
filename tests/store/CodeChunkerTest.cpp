#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/store/CodeChunker.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

using Kind = CodeChunk::Kind;

// Lines 1…count of a text, each made by `line(number)`, joined by line feeds.
template <typename LineMaker>
std::string numberedLines(int count, LineMaker line) {
  std::string text;
  for (int number = 1; number <= count; ++number) text += line(number) + "\n";
  return text;
}

struct Span {
  Kind kind;
  std::optional<std::string> symbol;
  int startLine;
  int endLine;
  friend bool operator==(const Span&, const Span&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Span& span) {
    return out << toString(span.kind) << " " << span.symbol.value_or("-") << " " << span.startLine
               << "–" << span.endLine;
  }
};

std::vector<Span> spans(const std::vector<CodeChunk>& chunks) {
  std::vector<Span> result;
  for (const CodeChunk& chunk : chunks) result.push_back({chunk.kind, chunk.symbol, chunk.startLine, chunk.endLine});
  return result;
}

// ---- Chunk boundaries

// Imports on lines 1–3, functions at 10 and 400, plain statements everywhere else.
std::string importsAndTwoFunctions(int lineCount) {
  return numberedLines(lineCount, [](int n) -> std::string {
    if (n == 1) return "import os";
    if (n == 2) return "from collections import OrderedDict";
    if (n == 3) return "import sys";
    if (n == 10) return "def first(a):";
    if (n == 400) return "def second(b):";
    return "    total = total + " + std::to_string(n);
  });
}

TEST(CodeChunker, declarationChunksSpanAtMost150LinesAndTheHeaderEndsBeforeTheFirstDeclaration) {
  const std::vector<CodeChunk> chunks = CodeChunker::chunks(importsAndTwoFunctions(600), "python", false);
  EXPECT_EQ(spans(chunks), (std::vector<Span>{{Kind::imports, std::nullopt, 1, 9},
                                              {Kind::function, "first", 10, 159},
                                              {Kind::function, "second", 400, 549}}))
      << "lines 160–399 and 550–600 belong to no chunk";
  EXPECT_EQ(CodeChunker::chunks(importsAndTwoFunctions(450), "python", false).back().endLine, 450);
}

struct HeaderCase {
  const char* name;
  const char* language;
  const char* text;
  std::vector<Span> expected;
  const char* imports;
};

class HeaderChunk : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderChunk, coversTheLinesBeforeTheFirstDeclaration) {
  const std::vector<CodeChunk> chunks = CodeChunker::chunks(GetParam().text, GetParam().language, false);
  EXPECT_EQ(spans(chunks), GetParam().expected);
  if (!chunks.empty()) {
    EXPECT_EQ(chunks.front().imports, GetParam().imports);
  }
}

INSTANTIATE_TEST_SUITE_P(
    CodeChunker, HeaderChunk,
    testing::Values(
        HeaderCase{"NoDeclarationsNoImportsIsOneBlock", "python", "x = 1\ny = 2\nprint(x)\n",
                   {{Kind::block, std::nullopt, 1, 3}}, ""},
        HeaderCase{"ImportsWithoutDeclarationsRunToTheLastLine", "python",
                   "# settings\nimport os\nDEBUG = True\n",
                   {{Kind::imports, std::nullopt, 2, 3}}, "os"},
        HeaderCase{"DeclarationOnTheFirstLineMakesNoHeader", "go", "func main() {\n\trun()\n}\n",
                   {{Kind::function, "main", 1, 3}}, ""},
        HeaderCase{"ImportLaterInTheFileStillLabelsTheHeader", "python",
                   "# tool\nimport os\ndef main():\n    pass\n\nimport json\n",
                   {{Kind::imports, std::nullopt, 2, 2}, {Kind::function, "main", 3, 6}}, "os json"},
        HeaderCase{"LanguageWithoutPatternsStillGetsItsHeader", "cobol", "import x\nclass Foo {\n}\n",
                   {{Kind::imports, std::nullopt, 1, 3}}, "x"},
        HeaderCase{"CarriageReturnLineFeedEndsOneLine", "python", "import os\r\n\r\ndef run():\r\n    pass\r\n",
                   {{Kind::imports, std::nullopt, 1, 2}, {Kind::function, "run", 3, 4}}, "os"},
        HeaderCase{"TextWithoutLinesHasNoChunks", "python", "", {}, ""}),
    rowName);

TEST(CodeChunker, declarationChunkCarriesNameWordsSignatureAndTheFileFacts) {
  const std::string text =
      "class JSONParser {\n"
      "  // parses the cachedValue\n"
      "  parseJSONValue(input) {\n"
      "    const errorText = 'bad inputValue';\n"
      "    return decodeBytes(input);\n"
      "  }\n"
      "}\n";
  const std::vector<CodeChunk> chunks = CodeChunker::chunks(text, "javascript", true);
  ASSERT_EQ(chunks.size(), 2u);
  const CodeChunk& method = chunks[1];
  EXPECT_EQ(method, (CodeChunk{.language = "javascript",
                               .kind = Kind::method,
                               .symbol = "parseJSONValue",
                               .signature = "parseJSONValue(input) {",
                               .startLine = 3,
                               .endLine = 7,
                               .isTest = true,
                               .symbolText = "parseJSONValue parse json value",
                               .imports = "",
                               .identifiers = "parsejsonvalue parse json value input const errortext error "
                                              "text return decodebytes decode bytes",
                               .body = "  parseJSONValue(input) {\n"
                                       "    const errorText = 'bad inputValue';\n"
                                       "    return decodeBytes(input);\n"
                                       "  }\n"
                                       "}"}))
      << "the comment and the string contribute no identifiers";
  EXPECT_EQ(chunks[0].kind, Kind::type);
  EXPECT_EQ(chunks[0].endLine, 2);
}

TEST(CodeChunker, bodyKeepsTheFirst6000CharactersAndIdentifiersComeFromTheWholeDeclaration) {
  // "wé " is three characters in four bytes; the 19 characters of the first line and the
  // indent leave room for 1993 of them and two characters more.
  std::string groups;
  for (int i = 0; i < 2000; ++i) groups += "w\xC3\xA9 ";
  const std::vector<CodeChunk> chunks =
      CodeChunker::chunks("def stretch():\n    " + groups + "pastTheCut\n", "python", false);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].body, "def stretch():\n    " + groups.substr(0, 1993 * 4) + "w\xC3\xA9");
  EXPECT_EQ(chunks[0].identifiers, "def stretch w\xC3\xA9 pastthecut past the cut")
      << "a name used past the cut still finds the declaration";
}

// ---- Reading files

class CodeChunkerFiles : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = paths::home() / "Projects" / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path write(const std::string& relativePath, const std::string& bytes) {
    const fs::path path = folder_ / relativePath;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path folder_;
};

// A Python file of exactly `size` bytes: one function, then filler lines.
std::string pythonOfSize(std::size_t size) {
  std::string text = "def main():\n";
  while (text.size() + 40 <= size) text += "    value = value + 1  # keep counting\n";
  text += std::string(size - text.size() - 1, ' ') + "\n";
  return text;
}

struct FileCase {
  const char* name;
  const char* fileName;
  std::string bytes;
  std::optional<std::string> language;  // nothing: declined
};

class ChunkedFile : public CodeChunkerFiles, public testing::WithParamInterface<FileCase> {};

TEST_P(ChunkedFile, isChunkedOrDeclinedWhole) {
  const FileCase& row = GetParam();
  const std::optional<std::vector<CodeChunk>> chunks = CodeChunker::chunks(write(row.fileName, row.bytes));
  ASSERT_EQ(chunks.has_value(), row.language.has_value());
  if (!chunks) return;
  ASSERT_FALSE(chunks->empty());
  EXPECT_EQ(chunks->front().language, *row.language);
}

std::string withByteZeroAt(std::size_t index) {
  std::string bytes = pythonOfSize(2000);
  bytes[index] = '\0';
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    CodeChunker, ChunkedFile,
    testing::Values(
        FileCase{"GeneratedDartIsDeclined", "model.g.dart", "class Model {}\n", std::nullopt},
        FileCase{"MinifiedScriptIsDeclined", "bundle.min.js", "function a(){}\n", std::nullopt},
        FileCase{"GeneratedSuffixIsCaseSensitive", "Model.G.DART", "class Model {}\n", "dart"},
        FileCase{"ExtensionWithoutLanguageIsDeclined", "notes.txt", "class Notes {}\n", std::nullopt},
        FileCase{"ObjectiveCIsNotChunked", "View.m", "@interface View\n", std::nullopt},
        FileCase{"HeaderIsCpp", "Parser.H", "class Parser {\n};\n", "cpp"},
        FileCase{"LargestFileIsChunked", "big.py", pythonOfSize(400'000), "python"},
        FileCase{"OneByteMoreIsDeclined", "bigger.py", pythonOfSize(400'001), std::nullopt},
        FileCase{"ByteZeroAt1024IsDeclined", "binary.py", withByteZeroAt(1023), std::nullopt},
        FileCase{"ByteZeroAt1025IsKept", "late.py", withByteZeroAt(1024), "python"},
        FileCase{"InvalidUtf8IsReplaced", "latin1.py", "def caf\xE9(x):\n    pass\n", "python"}),
    rowName);

TEST_F(CodeChunkerFiles, invalidUtf8BecomesReplacementCharacters) {
  const auto chunks = CodeChunker::chunks(write("latin1.py", "# caf\xE9\nname = 'na\xEFve'\n"));
  ASSERT_TRUE(chunks);
  EXPECT_EQ(chunks->front().body, "# caf\xEF\xBF\xBD\nname = 'na\xEF\xBF\xBDve'");
}

TEST_F(CodeChunkerFiles, filesUnderTestFoldersAreFlagged) {
  const auto test = CodeChunker::chunks(write("Tests/ParserTests.swift", "func testParse() {\n}\n"));
  const auto source = CodeChunker::chunks(write("Sources/Parser.swift", "func parse() {\n}\n"));
  ASSERT_TRUE(test && source);
  EXPECT_TRUE(test->front().isTest);
  EXPECT_FALSE(source->front().isTest);
}

TEST_F(CodeChunkerFiles, aLargeFileOfBacktrackingLinesIsChunkedAtItsRealDeclarations) {
  // "public", long runs of blanks around a name, and a parenthesis that fails at the last byte.
  const std::string evil = "public " + std::string(115, ' ') + "a" + std::string(114, ' ') + "(;\n";
  std::string text = "class Service {\n";
  while (text.size() + evil.size() + 40 < 400'000) text += evil;
  text += "  public void stop() {\n  }\n}\n";

  const auto chunks = CodeChunker::chunks(write("Service.java", text));

  ASSERT_TRUE(chunks);
  std::vector<std::string> symbols;
  for (const CodeChunk& chunk : *chunks) symbols.push_back(chunk.symbol.value_or(""));
  EXPECT_EQ(symbols, (std::vector<std::string>{"Service", "stop"}));
}

TEST_F(CodeChunkerFiles, missingFilesAndFoldersAreDeclined) {
  fs::create_directories(folder_ / "package.py");
  EXPECT_FALSE(CodeChunker::chunks(folder_ / "package.py"));
  EXPECT_FALSE(CodeChunker::chunks(folder_ / "missing.py"));
}

// ---- Paths and import lines

struct TextCase {
  const char* name;
  const char* input;
  bool expected;
};

class TestPath : public testing::TestWithParam<TextCase> {};

TEST_P(TestPath, isRecognisedByItsLowerCasedMarkers) {
  EXPECT_EQ(CodeChunker::isTestPath(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    CodeChunker, TestPath,
    testing::Values(TextCase{"CapitalisedTestsFolder", "/home/u/App/Tests/ParserTests.swift", true},
                    TextCase{"GoTestSuffix", "/home/u/svc/server_test.go", true},
                    TextCase{"DotTestInfix", "/home/u/web/src/app.test.ts", true},
                    TextCase{"JestFolder", "/home/u/web/src/__tests__/app.js", true},
                    TextCase{"RailsExamplesFolder", "/home/u/rails/spec/models/user.rb", true},
                    TextCase{"PytestPrefix", "/home/u/tool/test_parser.py", true},
                    TextCase{"TestingFolderIsNotATestFolder", "/home/u/tool/testing/parser.py", false},
                    TextCase{"LatestIsNotATest", "/home/u/tool/latest/parser.py", false}),
    rowName);

class ImportLine : public testing::TestWithParam<TextCase> {};

TEST_P(ImportLine, startsWithAnImportPrefixOrCallsImport) {
  EXPECT_EQ(CodeChunker::isImport(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    CodeChunker, ImportLine,
    testing::Values(TextCase{"SwiftImport", "import Foundation", true},
                    TextCase{"IndentedPythonFrom", "  \tfrom os import path", true},
                    TextCase{"CInclude", "#include <vector>", true},
                    TextCase{"ObjectiveCImport", "#import \"View.h\"", true},
                    TextCase{"ModuleImport", "@import UIKit;", true},
                    TextCase{"CSharpUsing", "using System.Linq;", true},
                    TextCase{"RustUse", "use std::io;", true},
                    TextCase{"RubyRequire", "require 'json'", true},
                    TextCase{"DartLibrary", "library app;", true},
                    TextCase{"CommonJsRequireCall", "const fs = require('fs');", true},
                    TextCase{"DynamicImportCall", "const m = await import('./m.js');", true},
                    TextCase{"PrefixIsCaseSensitive", "Import Foo", false},
                    TextCase{"WordStartingLikeAPrefix", "imported = True", false},
                    TextCase{"CommentedImport", "// import foo", false}),
    rowName);

struct WordsCase {
  const char* name;
  const char* input;
  const char* expected;
};

class ImportWords : public testing::TestWithParam<WordsCase> {};

TEST_P(ImportWords, areLowerCasedNamesFollowedByTheirParts) {
  EXPECT_EQ(CodeChunker::wordsInImport(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    CodeChunker, ImportWords,
    testing::Values(WordsCase{"RustPath", "use std::collections::HashMap;", "std collections hashmap hash map"},
                    WordsCase{"PythonFrom", "from os.path import join", "os path join"},
                    WordsCase{"AliasKeywordDropped", "import { useState as useLocal } from 'react'",
                              "usestate use state uselocal use local react"},
                    WordsCase{"IncludePath", "#include <nlohmann/json.hpp>", "nlohmann json hpp"},
                    WordsCase{"StopWordsAreCaseSensitive", "import Foundation as From", "foundation from"}),
    rowName);

// ---- Comments, strings and identifiers

struct CodeOnlyCase {
  const char* name;
  const char* language;
  const char* input;
  const char* expected;
};

class CodeOnly : public testing::TestWithParam<CodeOnlyCase> {};

TEST_P(CodeOnly, blanksCommentsAndStrings) {
  EXPECT_EQ(CodeChunker::codeOnly(GetParam().input, GetParam().language), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    CodeChunker, CodeOnly,
    testing::Values(
        CodeOnlyCase{"HashCommentInPython", "python", "x = 1 # note\ny", "x = 1       \ny"},
        CodeOnlyCase{"HashIsCodeInSwift", "swift", "#if DEBUG\n", "#if DEBUG\n"},
        CodeOnlyCase{"SlashCommentInEveryLanguage", "python", "a // b\nc", "a     \nc"},
        CodeOnlyCase{"BackslashCarriesALineCommentOn", "cpp", "a // x\\\nb\nc", "a      \n \nc"},
        CodeOnlyCase{"BlockCommentMarksAreDropped", "go", "a/* b */c", "a    c"},
        CodeOnlyCase{"BlockCommentKeepsLineFeeds", "go", "a/*1\n2*/b", "a \n  b"},
        CodeOnlyCase{"SlashStarSlashIsAWholeComment", "go", "/*/x", "x"},
        CodeOnlyCase{"UnclosedBlockCommentRunsToTheEnd", "go", "a /* b\nc", "a   \n "},
        CodeOnlyCase{"DoubleQuotedString", "swift", "say(\"hi\") + x", "say(  ) + x"},
        CodeOnlyCase{"EscapedQuoteStaysInTheString", "swift", "\"a\\\"b\" c", "     c"},
        CodeOnlyCase{"ApostropheIsAQuoteInJavaScript", "javascript", "c = 'a' + d", "c =   + d"},
        CodeOnlyCase{"ApostropheIsCodeInSwift", "swift", "c = 'a' + d", "c = 'a' + d"},
        CodeOnlyCase{"UnterminatedStringDropsItsLineFeed", "swift", "x = \"abc\ny", "x =    y"},
        CodeOnlyCase{"TripleQuotedString", "python", "a = \"\"\"doc\nmore\"\"\" b", "a =    \n     b"},
        CodeOnlyCase{"TemplateLiteral", "typescript", "f(`${name}`)", "f(       )"},
        CodeOnlyCase{"QuoteWithCombiningMarkIsNotAQuote", "swift", "a\"\xCC\x81" "b", "a\"\xCC\x81" "b"}),
    rowName);

struct IdentifierCase {
  const char* name;
  const char* input;
  const char* expected;
};

class IdentifierText : public testing::TestWithParam<IdentifierCase> {};

TEST_P(IdentifierText, collectsEachTokenOnceWithItsParts) {
  EXPECT_EQ(CodeChunker::identifierText(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    CodeChunker, IdentifierText,
    testing::Values(
        IdentifierCase{"RepeatedTokenOnce", "foo = foo + foo", "foo"},
        IdentifierCase{"TokensDifferingInCaseAreBothAdded", "Foo foo", "foo foo"},
        IdentifierCase{"ShortAndDigitLedTokensAreSkipped", "x 1abc a1 _t 42", "a1 _t"},
        IdentifierCase{"PartsFollowTheirToken", "parseJSON(jsonValue)", "parsejson parse json jsonvalue value"},
        IdentifierCase{"PartMayRepeatAWholeToken", "json parseJSON", "json parsejson parse json"},
        IdentifierCase{"NonAsciiLettersBuildTokens", "größeÄndern = 1", "größeändern größe ändern"},
        IdentifierCase{"EmptyText", "", ""}),
    rowName);

TEST(CodeChunker, identifierCollectionStopsOnceMoreThan3000WordsAreCollected) {
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "name" + std::to_string(i) + " ";
  std::istringstream words(CodeChunker::identifierText(text));
  std::size_t count = 0;
  for (std::string word; words >> word;) ++count;
  EXPECT_EQ(count, 3001u);

  // The last token's parts are all added even when they pass the limit.
  std::string withParts;
  for (int i = 0; i < 3000; ++i) withParts += "n" + std::to_string(i) + " ";
  withParts += "lastTokenHere more";
  EXPECT_TRUE(CodeChunker::identifierText(withParts).ends_with("n2999 lasttokenhere last token here"));
}

}  // namespace
}  // namespace mivora
