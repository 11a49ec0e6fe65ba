#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "NamedRows.h"
#include "core/store/SymbolExtractor.h"

namespace mivora {
namespace {

using Kind = CodeSymbol::Kind;

struct Declaration {
  std::string name;
  Kind kind;
};

struct LineCase {
  const char* name;
  const char* language;
  const char* line;
  std::optional<Declaration> expected;
};

class SymbolLine : public testing::TestWithParam<LineCase> {};

TEST_P(SymbolLine, declaresWhatTheFirstAcceptedPatternNames) {
  const LineCase& row = GetParam();
  const std::vector<CodeSymbol> symbols = SymbolExtractor::symbols(row.line, row.language, 0);
  if (!row.expected) {
    EXPECT_TRUE(symbols.empty()) << "found " << symbols.front().name;
    return;
  }
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_EQ(symbols[0].name, row.expected->name);
  EXPECT_EQ(toString(symbols[0].kind), toString(row.expected->kind));
  EXPECT_EQ(symbols[0].line, 1);
}

INSTANTIATE_TEST_SUITE_P(
    SymbolExtractor, SymbolLine,
    testing::Values(
        // dart
        LineCase{"DartClass", "dart", "abstract class UserRepository {", Declaration{"UserRepository", Kind::type}},
        LineCase{"DartExtensionType", "dart", "extension type UserId(int id) {", Declaration{"UserId", Kind::type}},
        LineCase{"DartGenericReturn", "dart", "  Future<List<User>> fetchUsers(String id) async {",
                 Declaration{"fetchUsers", Kind::function}},
        LineCase{"DartAnnotatedWidgetBuild", "dart", "  @override Widget build(BuildContext context) {",
                 Declaration{"build", Kind::function}},
        LineCase{"DartPrivateFunction", "dart", "void _reset() {", Declaration{"_reset", Kind::function}},
        LineCase{"DartGetter", "dart", "  String get displayName => name;", Declaration{"displayName", Kind::property}},
        LineCase{"DartFunctionIndentedPastSixSpaces", "dart", "        void deeplyNested() {", std::nullopt},
        LineCase{"DartCallIsNoDeclaration", "dart", "    setState(() => count++);", std::nullopt},
        // swift
        LineCase{"SwiftFinalClass", "swift", "public final class ImageCache {", Declaration{"ImageCache", Kind::type}},
        LineCase{"SwiftExtension", "swift", "extension String {", Declaration{"String", Kind::type}},
        LineCase{"SwiftAttributedFunc", "swift", "    @MainActor func reload(with items: [Item]) {",
                 Declaration{"reload", Kind::function}},
        LineCase{"SwiftActorWithoutParenthesisIsFilteredOut", "swift", "actor Cache {", std::nullopt},
        LineCase{"SwiftGuardIsNoDeclaration", "swift", "    guard let value = load() else { return }", std::nullopt},
        // kotlin
        LineCase{"KotlinDataClass", "kotlin", "data class User(val id: Int)", Declaration{"User", Kind::type}},
        LineCase{"KotlinObject", "kotlin", "object Registry {", Declaration{"Registry", Kind::type}},
        LineCase{"KotlinSuspendFun", "kotlin", "suspend fun loadProfile(id: String): Profile {",
                 Declaration{"loadProfile", Kind::function}},
        LineCase{"KotlinExtensionFun", "kotlin", "fun <T> List<T>.secondOrNull(): T? {",
                 Declaration{"secondOrNull", Kind::function}},
        // java
        LineCase{"JavaMain", "java", "    public static void main(String[] args) {", Declaration{"main", Kind::method}},
        LineCase{"JavaGenericMethod", "java", "    private final List<String> names(int count) {",
                 Declaration{"names", Kind::method}},
        LineCase{"JavaReturnIsNoMethod", "java", "    return build(value);", std::nullopt},
        LineCase{"JavaAbstractDeclarationEndsInSemicolon", "java", "    public abstract void run();", std::nullopt},
        LineCase{"JavaRecordMatchingBothPatternsIsAType", "java", "public record Point(int x, int y) {",
                 Declaration{"Point", Kind::type}},
        LineCase{"JavaConstructorIsNoMethod", "java", "    public Parser(String text) {", std::nullopt},
        LineCase{"JavaTabsAndGenericsBetweenWords", "java", "\tprotected\tstatic Map<String, List<Integer>>\tindex (int a) {",
                 Declaration{"index", Kind::method}},
        LineCase{"JavaBlanksBeforeTheName", "java", "public   void    start() {", Declaration{"start", Kind::method}},
        LineCase{"JavaDottedNameIsNoMethod", "java", "    public void Outer.run() {", std::nullopt},
        LineCase{"JavaLongGenericDeclaration", "java",
                 "    public static <K extends Comparable<K>, V> Map<K, List<V>> groupByKey(Collection<? extends V> values, "
                 "Function<? super V, ? extends K> key, Supplier<Map<K, List<V>>> factory) {",
                 Declaration{"groupByKey", Kind::method}},
        // csharp
        LineCase{"CSharpPartialClass", "csharp", "internal sealed partial class Window", Declaration{"Window", Kind::type}},
        LineCase{"CSharpAsyncMethod", "csharp", "    public async Task<int> CountAsync(CancellationToken token)",
                 Declaration{"CountAsync", Kind::method}},
        LineCase{"CSharpOverride", "csharp", "    public override string ToString() {", Declaration{"ToString", Kind::method}},
        // typescript
        LineCase{"TypeScriptExportDefaultClass", "typescript", "export default class App {", Declaration{"App", Kind::type}},
        LineCase{"TypeScriptAsyncFunction", "typescript", "export async function fetchData(url: string) {",
                 Declaration{"fetchData", Kind::function}},
        LineCase{"TypeScriptArrowConstant", "typescript", "export const useStore = (initial: State): Store => {",
                 Declaration{"useStore", Kind::function}},
        LineCase{"TypeScriptMethodIndentedTwo", "typescript", "  render() {", Declaration{"render", Kind::method}},
        LineCase{"TypeScriptMethodIndentedSix", "typescript", "      render() {", std::nullopt},
        LineCase{"TypeScriptMethodWithReturnType", "typescript", "  load(id: string) :  Promise<User | null>  {",
                 Declaration{"load", Kind::method}},
        LineCase{"TypeScriptMethodWithoutBraceIsNoMethod", "typescript", "  load(id: string): Promise<User>", std::nullopt},
        LineCase{"TypeScriptIfIsNoMethod", "typescript", "  if (ready) {", std::nullopt},
        LineCase{"TypeScriptSwitchIsNoMethod", "typescript", "    switch (kind) {", std::nullopt},
        LineCase{"TypeScriptCatchIsNoMethod", "typescript", "  catch (error) {", std::nullopt},
        // javascript
        LineCase{"JavaScriptGenerator", "javascript", "function* idGenerator() {", Declaration{"idGenerator", Kind::function}},
        LineCase{"JavaScriptAsyncArrow", "javascript", "const handler = async (event) => {",
                 Declaration{"handler", Kind::function}},
        LineCase{"JavaScriptGetter", "javascript", "  get total() {", Declaration{"total", Kind::method}},
        LineCase{"JavaScriptWhileIsNoMethod", "javascript", "    while (queue.length) {", std::nullopt},
        LineCase{"JavaScriptForIsNoMethod", "javascript", "  for (const item of items) {", std::nullopt},
        // python
        LineCase{"PythonClass", "python", "class Parser(Base):", Declaration{"Parser", Kind::type}},
        LineCase{"PythonAsyncMethod", "python", "    async def fetch(self):", Declaration{"fetch", Kind::function}},
        LineCase{"PythonDunder", "python", "    def __init__(self):", Declaration{"__init__", Kind::function}},
        LineCase{"PythonOneCharacterName", "python", "def f(x):", std::nullopt},
        // go
        LineCase{"GoMethodWithReceiver", "go", "func (s *Server) Start() error {", Declaration{"Start", Kind::function}},
        LineCase{"GoStruct", "go", "type Server struct {", Declaration{"Server", Kind::type}},
        LineCase{"GoInterface", "go", "type Handler interface {", Declaration{"Handler", Kind::type}},
        LineCase{"GoIndentedFuncLiteral", "go", "\tfunc() { done <- true }()", std::nullopt},
        // rust
        LineCase{"RustCrateStruct", "rust", "pub(crate) struct Config {", Declaration{"Config", Kind::type}},
        LineCase{"RustAsyncFn", "rust", "pub async fn serve(addr: SocketAddr) -> Result<()> {",
                 Declaration{"serve", Kind::function}},
        LineCase{"RustUnsafeFn", "rust", "    unsafe fn raw_ptr(&self) -> *const u8 {", Declaration{"raw_ptr", Kind::function}},
        LineCase{"RustImplIsNoDeclaration", "rust", "impl Display for Config {", std::nullopt},
        // ruby
        LineCase{"RubyClass", "ruby", "class UsersController < ApplicationController",
                 Declaration{"UsersController", Kind::type}},
        LineCase{"RubyModule", "ruby", "module Billing", Declaration{"Billing", Kind::type}},
        LineCase{"RubySelfMethod", "ruby", "  def self.find_by_email(email)", Declaration{"find_by_email", Kind::function}},
        LineCase{"RubyBangMethod", "ruby", "  def save!(options = {})", Declaration{"save!", Kind::function}},
        // php
        LineCase{"PhpFinalClass", "php", "final class Invoice", Declaration{"Invoice", Kind::type}},
        LineCase{"PhpTrait", "php", "trait Loggable {", Declaration{"Loggable", Kind::type}},
        LineCase{"PhpReferenceFunction", "php", "    public static function &getInstance() {",
                 Declaration{"getInstance", Kind::function}},
        // cpp
        LineCase{"CppClass", "cpp", "class Parser {", Declaration{"Parser", Kind::type}},
        LineCase{"CppFunction", "cpp", "std::vector<int> parseNumbers(const std::string& text) {",
                 Declaration{"parseNumbers", Kind::function}},
        LineCase{"CppPointerReturn", "cpp", "static char *copyName(const char *name)", Declaration{"copyName", Kind::function}},
        LineCase{"CppElseIfIsNoFunction", "cpp", "else if (ready) {", std::nullopt},
        LineCase{"CppConstMemberWithTrailingBlanks", "cpp", "int count(int a) const {   ", Declaration{"count", Kind::function}},
        LineCase{"CppDeclarationWithoutBraceAndTrailingBlanks", "cpp", "void run()   ", Declaration{"run", Kind::function}},
        LineCase{"CppTextAfterTheBraceIsNoFunction", "cpp", "void run() { go(); }", std::nullopt},
        LineCase{"CppSizeofIsNoFunction", "cpp", "return sizeof (header) {", std::nullopt},
        LineCase{"CppCallStatement", "cpp", "  return compute(value);", std::nullopt},
        // languages without patterns
        LineCase{"UnknownLanguage", "cobol", "class Parser {", std::nullopt},
        LineCase{"EmptyLanguage", "", "def fetch(self):", std::nullopt}),
    rowName);

TEST(SymbolExtractor, reportsLineNumbersSignaturesAndWordsAcrossEveryKindOfLineBreak) {
  // LF, CR LF, CR, U+0085, U+2028 and U+2029 each end a line; skipped lines still count.
  const std::string text =
      "import os\n"
      "class HTTPServer:\r\n"
      "    pass\r"
      "\t async def handle_request(self):  \xC2\x85"
      "\xE2\x80\xA8"
      "def parseJSON(text):\xE2\x80\xA9"
      "x = 1\n";
  const std::vector<CodeSymbol> symbols = SymbolExtractor::symbols(text, "python", 7);
  const std::vector<CodeSymbol> expected = {
      {"HTTPServer", Kind::type, 7, 2, "class HTTPServer:", {"http", "server"}},
      {"handle_request", Kind::function, 7, 4, "async def handle_request(self):", {"handle", "request"}},
      {"parseJSON", Kind::function, 7, 6, "def parseJSON(text):", {"parse", "json"}},
  };
  EXPECT_EQ(symbols, expected);
}

TEST(SymbolExtractor, linesOf240BytesOrMoreAreNotMatched) {
  // "def " + name + "(x):" is the name's length plus 8 bytes.
  const std::string fits = "def " + std::string(231, 'a') + "(x):";
  const std::string tooLong = "def " + std::string(232, 'a') + "(x):";
  ASSERT_EQ(fits.size(), 239u);
  EXPECT_EQ(SymbolExtractor::symbols(fits, "python", 0).size(), 1u);
  EXPECT_TRUE(SymbolExtractor::symbols(tooLong, "python", 0).empty());
}

// The worst line for a pattern that splits runs of blanks every way: a modifier, blanks, a
// name, blanks, and a parenthesis that fails at the last byte.
std::string backtrackingLine(std::string_view modifier) {
  const std::size_t blanks = (239 - modifier.size() - 3) / 2;
  return std::string(modifier) + std::string(239 - modifier.size() - 3 - blanks, ' ') + "a" +
         std::string(blanks, ' ') + "(;";
}

// Just under 400 KB, the largest source file the crawl reads, of lines built by `line`.
std::string fileOfLines(const std::string& line) {
  std::string text;
  while (text.size() + line.size() + 1 < 400'000) text += line + "\n";
  return text;
}

TEST(SymbolExtractor, aFileOfBacktrackingLinesYieldsOnlyItsRealDeclarations) {
  for (const char* language : {"java", "csharp"}) {
    SCOPED_TRACE(language);
    const std::string evil = fileOfLines(backtrackingLine("public "));
    const std::string text = "public static void start() {\n" + evil + "public static void stop() {\n";

    const std::vector<CodeSymbol> symbols = SymbolExtractor::symbols(text, language, 0);

    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_EQ(symbols[0].name, "start");
    EXPECT_EQ(symbols[1].name, "stop");
    EXPECT_EQ(symbols[1].line, static_cast<int>(SymbolExtractor::lines(evil).size()) + 2);
  }
}

TEST(SymbolExtractor, backtrackingLinesDeclareNothingInAnyLanguage) {
  const std::string text = fileOfLines(backtrackingLine("public ")) + fileOfLines(backtrackingLine("a"));
  for (const char* language : {"dart", "swift", "kotlin", "java", "csharp", "typescript", "javascript",
                               "python", "go", "rust", "ruby", "php", "cpp"}) {
    EXPECT_TRUE(SymbolExtractor::symbols(text, language, 0).empty()) << language;
  }
}

TEST(SymbolExtractor, nameLengthCountsCharactersNotBytes) {
  // "e" with a combining acute accent: three bytes, one character.
  EXPECT_TRUE(SymbolExtractor::symbols("def e\xCC\x81(x):", "python", 0).empty());
  EXPECT_EQ(SymbolExtractor::symbols("def e\xCC\x81t(x):", "python", 0).size(), 1u);
}

TEST(SymbolExtractor, concurrentCallsAgreeWithASingleCall) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "func (s *Server) Handle" + std::to_string(i) + "() error {\n}\n";
  const std::vector<CodeSymbol> expected = SymbolExtractor::symbols(text, "go", 0);
  ASSERT_EQ(expected.size(), 200u);
  std::vector<std::vector<CodeSymbol>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&] { result = SymbolExtractor::symbols(text, "go", 0); });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

TEST(SymbolExtractor, lineEnumerationStartsNoLineAfterAFinalBreak) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(SymbolExtractor::lines(""), Lines{});
  EXPECT_EQ(SymbolExtractor::lines("\n"), Lines{""});
  EXPECT_EQ(SymbolExtractor::lines("a\n\n"), (Lines{"a", ""}));
  EXPECT_EQ(SymbolExtractor::lines("a\r\n\r\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(SymbolExtractor::lines("a\n\rb"), (Lines{"a", "", "b"})) << "LF then CR is two breaks";
}

struct WordsCase {
  const char* name;
  const char* identifier;
  std::vector<std::string> expected;
};

class IdentifierWords : public testing::TestWithParam<WordsCase> {};

TEST_P(IdentifierWords, splitAtSeparatorsAndCaseChanges) {
  EXPECT_EQ(SymbolExtractor::words(GetParam().identifier), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    SymbolExtractor, IdentifierWords,
    testing::Values(
        WordsCase{"CamelCaseWithAcronym", "parseJSONResponse", {"parse", "json", "response"}},
        WordsCase{"LeadingAcronym", "URLRequest", {"url", "request"}},
        WordsCase{"AcronymBeforeDigits", "HTTPServer2", {"http", "server2"}},
        WordsCase{"UpperCaseAfterDigits", "Base64Encoder", {"base64", "encoder"}},
        WordsCase{"DigitsInsideAWord", "utf8String", {"utf8", "string"}},
        WordsCase{"UpperCaseAcronymAfterDigit", "v2API", {"v2", "api"}},
        WordsCase{"SnakeCase", "snake_case_name", {"snake", "case", "name"}},
        WordsCase{"ScreamingSnakeCase", "MAX_RETRY_COUNT", {"max", "retry", "count"}},
        WordsCase{"KebabCaseAndDollar", "kebab-case$id", {"kebab", "case", "id"}},
        WordsCase{"DigitsAfterUnderscoreStayTogether", "x86_64", {"x86", "64"}},
        WordsCase{"SingleWord", "Widget", {"widget"}},
        WordsCase{"OtherPunctuationStaysInTheWord", "save!", {"save!"}},
        WordsCase{"NonAsciiLetters", "getÜbersichtÉtat", {"get", "übersicht", "état"}},
        WordsCase{"EmptyText", "", {}},
        WordsCase{"OnlySeparators", "_$-__", {}}),
    rowName);

}  // namespace
}  // namespace mivora
