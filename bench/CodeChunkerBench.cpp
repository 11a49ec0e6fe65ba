// Cost of chunking one source file for the code index: the crawl chunks every source file of
// every project, so the figures that matter are the time per file and per line.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/CodeChunker.h"
#include "core/store/SymbolExtractor.h"

namespace {

using namespace mivora;

constexpr int kTypeCount = 25;
constexpr int kMethodsPerType = 5;

// A Swift file of about 2000 lines: imports, then types with documented methods holding
// comments, strings and calls. `accented` puts non-ASCII text into the comments and strings,
// which takes the full Unicode path through character splitting.
std::string swiftSource(bool accented) {
  const std::string word = accented ? "café" : "cafe";
  std::string text = "import Foundation\nimport SwiftUI\nimport Combine\n\n";
  for (int t = 0; t < kTypeCount; ++t) {
    const std::string type = "NetworkSessionController" + std::to_string(t);
    text += "/// Keeps the " + word + " sessions of one account alive.\n";
    text += "public final class " + type + ": ObservableObject {\n";
    text += "    @Published private(set) var activeRequests: [URLRequest] = []\n";
    text += "    private let decoder = JSONDecoder()\n\n";
    for (int m = 0; m < kMethodsPerType; ++m) {
      text += "    // Retries the request until the " + word + " server answers.\n";
      text += "    func fetchUserProfile" + std::to_string(m) + "(for id: String, retries: Int) async throws -> Profile {\n";
      text += "        let url = URL(string: \"https://example.com/" + word + "/\\(id)\")!\n";
      text += "        var attempt = 0\n";
      text += "        while attempt < retries {\n";
      text += "            /* backoff grows with every failed attempt */\n";
      text += "            let (data, response) = try await URLSession.shared.data(from: url)\n";
      text += "            if let http = response as? HTTPURLResponse, http.statusCode == 200 {\n";
      text += "                return try decoder.decode(Profile.self, from: data)\n";
      text += "            }\n";
      text += "            attempt += 1\n";
      text += "        }\n";
      text += "        throw SessionError.exhausted(\"gave up after \\(retries) attempts\")\n";
      text += "    }\n\n";
    }
    text += "}\n\n";
  }
  return text;
}

const std::string& source(bool accented) {
  static const std::string ascii = swiftSource(false);
  static const std::string unicode = swiftSource(true);
  return accented ? unicode : ascii;
}

void reportPerLine(benchmark::State& state, const std::string& text) {
  const auto lineCount = static_cast<double>(SymbolExtractor::lines(text).size());
  state.counters["lines"] = lineCount;
  state.counters["perLine"] =
      benchmark::Counter(lineCount, benchmark::Counter::kIsIterationInvariantRate |
                                        benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ChunkSource(benchmark::State& state) {
  const bool accented = state.range(0) != 0;
  const std::string& text = source(accented);
  state.SetLabel(accented ? "accented" : "ascii");
  for (auto _ : state) benchmark::DoNotOptimize(CodeChunker::chunks(text, "swift", false));
  reportPerLine(state, text);
}
BENCHMARK(BM_ChunkSource)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ExtractSymbols(benchmark::State& state) {
  const std::string& text = source(false);
  for (auto _ : state) benchmark::DoNotOptimize(SymbolExtractor::symbols(text, "swift", 0));
  reportPerLine(state, text);
}
BENCHMARK(BM_ExtractSymbols)->Unit(benchmark::kMillisecond);

// The C++ function pattern backtracks over its leading words; a long run of words before a
// parenthesis is its worst case within the line-length limit.
void BM_ExtractSymbolsBacktrackingLines(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    std::string line = "a";
    while (line.size() < 225) line += " bb";
    text += line + " (x) ; y\n";
  }
  for (auto _ : state) benchmark::DoNotOptimize(SymbolExtractor::symbols(text, "cpp", 0));
  reportPerLine(state, text);
}
BENCHMARK(BM_ExtractSymbolsBacktrackingLines)->Unit(benchmark::kMillisecond);

// ---- Adversarial lines for every language's patterns

// The words each language's patterns look for first: modifiers, keywords, annotations, types.
struct LanguageWords {
  std::string_view language;
  std::vector<std::string_view> words;
};

const std::array<LanguageWords, 13>& languageWords() {
  static const std::array<LanguageWords, 13> table = {{
      {"dart", {"abstract", "class", "static", "@a", "Future<a>", "Map<", "Widget", "void", "get"}},
      {"swift", {"public", "@a", "func", "class", "extension"}},
      {"kotlin", {"public", "suspend", "fun", "fun <a>", "class", "data"}},
      {"java", {"public", "static", "class", "final"}},
      {"csharp", {"public", "async", "class", "partial"}},
      {"typescript", {"export", "const", "function", "async", "  public", "  a", "let a:"}},
      {"javascript", {"export", "default", "function", "  get", "var"}},
      {"python", {"class", "def", "async"}},
      {"go", {"type", "func", "func (a)"}},
      {"rust", {"pub", "pub(a)", "fn", "struct", "async"}},
      {"ruby", {"def", "class", "module", "def self."}},
      {"php", {"public", "function", "abstract", "final"}},
      {"cpp", {"a", "class", "a::b<c>", "*a", "static"}},
  }};
  return table;
}

// Endings that let a pattern get far before failing at the last character or two.
constexpr std::array<std::string_view, 8> kFailingTails = {"(;", "(", "=>", "<", ")", ":", "{x", "(a) ;"};

// Just under the length past which lines are skipped unread.
constexpr std::size_t kAdversarialLineBytes = 239;

std::string blanks(std::size_t count) { return std::string(count, ' '); }

// `first`, long runs of blanks around a one-letter name, and the tail.
std::string spreadLine(std::string_view first, std::string_view tail) {
  const std::size_t fixed = first.size() + 1 + tail.size();
  const std::size_t gap = (kAdversarialLineBytes - fixed) / 2;
  return std::string(first) + blanks(kAdversarialLineBytes - fixed - gap) + "a" + blanks(gap) +
         std::string(tail);
}

// `first` repeated, then one-letter words, each after a single blank.
std::string repeatedLine(std::string_view first, std::string_view tail, bool repeatFirst) {
  std::string line(first);
  const std::string next = " " + std::string(repeatFirst ? first : "a");
  while (line.size() + next.size() + 2 + tail.size() <= kAdversarialLineBytes) line += next;
  return line + " a" + std::string(tail);
}

std::vector<std::string> adversarialLines(const LanguageWords& entry) {
  std::vector<std::string> lines;
  for (std::string_view word : entry.words) {
    for (std::string_view tail : kFailingTails) {
      lines.push_back(spreadLine(word, tail));
      lines.push_back(blanks(4) + spreadLine(word, tail).substr(4));
      lines.push_back(repeatedLine(word, tail, false));
      lines.push_back(repeatedLine(word, tail, true));
    }
  }
  return lines;
}

std::string joinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Each line must cost well under a millisecond: a source file of 400 KB holds ~1700 of them.
void BM_ExtractSymbolsAdversarialLines(benchmark::State& state) {
  const LanguageWords& entry = languageWords()[static_cast<std::size_t>(state.range(0))];
  const std::string text = joinedLines(adversarialLines(entry));
  state.SetLabel(std::string(entry.language));
  for (auto _ : state) benchmark::DoNotOptimize(SymbolExtractor::symbols(text, entry.language, 0));
  reportPerLine(state, text);
}
BENCHMARK(BM_ExtractSymbolsAdversarialLines)->DenseRange(0, 12)->Unit(benchmark::kMillisecond);

}  // namespace
