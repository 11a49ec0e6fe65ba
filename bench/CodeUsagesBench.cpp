// How well the usages of a symbol agree with grep -w on real source trees: Python standard-library
// packages (email, json, http, urllib, logging, xmlrpc from /usr/lib/python3.11) and the C
// headers of Python (/usr/include/python3.11), each copied into a project with its marker and
// indexed as the crawl indexes it (CodeChunker). MIVORA_USAGES_PYTHON / MIVORA_USAGES_C name
// other folders to copy.
//
// For 30 symbols the trees define (every k-th of their sorted names with 4+ characters, used in
// 1 to 40 files so that every file is a row), the answer to "where is <symbol> used" is compared
// line by line with grep -rnw over a copy of the tree whose comments and strings are blanked
// (code-only-mirror.py: Python's tokenizer, a small C lexer): the code index leaves comments and
// strings out of its identifiers. The lines of the answer are its definition rows and the lines
// of its usage rows. Counters:
//   recall, precision     lines found in grep's lines / grep's lines, and / lines found; grep's
//                         lines only in the files the index holds (the chunker declines files
//                         holding a credential: urllib/request.py is one)
//   recallAllFiles        the same over every file
//   countWithin15         share of symbols whose "used in N files" is within 15 % of grep's files
//                         (files with a grep line other than a definition row's line)
//   rawRecall, rawPrecision   the same against grep -rnw over the tree as it is
// Skipped (an error) where a tree, grep or python3 is missing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/intelligence/CodeSearch.h"
#include "core/model/MetadataKey.h"
#include "core/store/CodeChunker.h"
#include "core/store/MivoraStore.h"
#include "platform/ProcessRunner.h"

namespace {

using namespace mivora;
namespace fs = std::filesystem;

using Line = std::pair<std::string, int>;  // path inside the project, line number

constexpr std::size_t kSymbols = 30;
constexpr std::size_t kMostFiles = 40;
constexpr std::size_t kShortestName = 4;
constexpr double kCountTolerance = 0.15;

struct Tree {
  const char* name;
  const char* variable;
  std::vector<std::string> sources;  // copied into the project
  const char* marker;
  std::vector<std::string> includes;  // grep --include patterns
};

const std::vector<Tree>& trees() {
  static const std::vector<Tree> all = {
      {"python", "MIVORA_USAGES_PYTHON",
       {"/usr/lib/python3.11/email", "/usr/lib/python3.11/json", "/usr/lib/python3.11/http",
        "/usr/lib/python3.11/urllib", "/usr/lib/python3.11/logging",
        "/usr/lib/python3.11/xmlrpc"},
       "pyproject.toml",
       {"--include=*.py"}},
      {"c", "MIVORA_USAGES_C", {"/usr/include/python3.11"}, "Makefile",
       {"--include=*.h", "--include=*.c"}},
  };
  return all;
}

std::string benchFolder() { return MIVORA_BENCH_DIR; }

ProcessRunner::Result run(const std::vector<std::string>& arguments) {
  ProcessRunner::Options options;
  options.timeout = std::chrono::minutes(2);
  options.maxOutputBytes = 64 << 20;
  return ProcessRunner::shared()->run(arguments, options);
}

// The tree copied under `root`/project with its marker, and its code-only mirror beside it.
bool prepare(const Tree& tree, const fs::path& root) {
  std::vector<std::string> sources = tree.sources;
  if (const char* given = std::getenv(tree.variable)) sources = {given};
  const fs::path project = root / "project";
  fs::create_directories(project);
  std::ofstream(project / tree.marker) << "\n";
  for (const std::string& source : sources) {
    if (!fs::is_directory(source)) {
      std::fprintf(stderr, "no folder %s\n", source.c_str());
      return false;
    }
    fs::copy(source, project / fs::path(source).filename(), fs::copy_options::recursive);
  }
  const ProcessRunner::Result mirrored = run({"/usr/bin/python3", benchFolder() + "/code-only-mirror.py",
                                               project.string(), (root / "mirror").string()});
  if (!mirrored.succeeded()) {
    std::fprintf(stderr, "the mirror was not written (launched %d, status %d)\n", mirrored.launched,
                 mirrored.exitStatus.value_or(-1));
  }
  return mirrored.succeeded();
}

// Indexes every source file as the crawl does; the names the chunks declare and the files the
// chunker took (it declines files holding a credential, for one).
std::set<std::string> indexTree(const fs::path& project, MivoraStore& store,
                                std::set<std::string>& indexed) {
  std::set<std::string> names;
  std::vector<IndexEntry> batch;
  for (const auto& item : fs::recursive_directory_iterator(project)) {
    if (!item.is_regular_file() || !CodeChunker::language(item.path())) continue;
    auto chunks = CodeChunker::chunks(item.path());
    if (!chunks) continue;
    indexed.insert(item.path().string());
    IndexEntry entry;
    entry.record.path = item.path().string();
    entry.record.name = item.path().filename().string();
    entry.record.projectRoot = project.string();
    entry.text.name = entry.record.name;
    entry.text.path = item.path().parent_path().string();
    for (const CodeChunk& chunk : *chunks) {
      if (chunk.symbol && chunk.symbol->size() >= kShortestName) names.insert(*chunk.symbol);
    }
    entry.code = std::move(*chunks);
    batch.push_back(std::move(entry));
  }
  store.upsert(batch, 1);
  return names;
}

// grep -rnw's lines of the name, with the paths moved from `searched` to `project`.
std::set<Line> grepLines(const Tree& tree, const std::string& name, const fs::path& searched,
                         const fs::path& project) {
  std::vector<std::string> arguments = {"grep", "-rnw"};
  arguments.insert(arguments.end(), tree.includes.begin(), tree.includes.end());
  arguments.insert(arguments.end(), {"-e", name, searched.string()});
  const ProcessRunner::Result result = run(arguments);
  std::set<Line> lines;
  std::size_t start = 0;
  while (start < result.output.size()) {
    std::size_t end = result.output.find('\n', start);
    if (end == std::string::npos) end = result.output.size();
    const std::string row = result.output.substr(start, end - start);
    start = end + 1;
    const std::size_t first = row.find(':');
    const std::size_t second = first == std::string::npos ? first : row.find(':', first + 1);
    if (second == std::string::npos) continue;
    const fs::path path = project / fs::path(row.substr(0, first)).lexically_relative(searched);
    lines.emplace(path.string(), std::atoi(row.substr(first + 1, second - first - 1).c_str()));
  }
  return lines;
}

std::set<std::string> filesOf(const std::set<Line>& lines) {
  std::set<std::string> files;
  for (const Line& line : lines) files.insert(line.first);
  return files;
}

struct Found {
  std::set<Line> lines;
  std::set<Line> definitions;
  std::size_t usedInFiles = 0;
};

// The lines an answer shows: its definition rows and every line of its usage rows' previews.
Found answerLines(const std::string& name, MivoraStore& store) {
  QueryPlan plan;
  plan.source = QueryPlan::Source::code;
  plan.symbol = name;
  plan.wantsUsages = true;
  Found found;
  const auto answer = CodeSearch::answer(plan, {}, store);
  if (!answer) return found;
  for (const SearchCandidate& row : answer->candidates) {
    const std::string path = row.path()->filePath();
    if (row.id().starts_with("codedef::")) {
      const Line line{path, std::atoi(row.metadataValue("openWithLine").value_or("0").c_str())};
      found.lines.insert(line);
      found.definitions.insert(line);
      continue;
    }
    const std::string preview = row.metadataValue(std::string(MetadataKey::preview)).value_or("");
    std::size_t start = 0;
    while (start < preview.size()) {
      std::size_t end = preview.find('\n', start);
      if (end == std::string::npos) end = preview.size();
      if (preview[start] == 'L') found.lines.emplace(path, std::atoi(preview.c_str() + start + 1));
      start = end + 1;
    }
  }
  const std::string marker = " is used in ";
  if (const std::size_t at = answer->summary.find(marker); at != std::string::npos) {
    found.usedInFiles = std::strtoul(answer->summary.c_str() + at + marker.size(), nullptr, 10);
  }
  return found;
}

std::size_t common(const std::set<Line>& a, const std::set<Line>& b) {
  std::size_t count = 0;
  for (const Line& line : a) count += b.contains(line) ? 1 : 0;
  return count;
}

void BM_CodeUsagesAgainstGrep(benchmark::State& state) {
  const Tree& tree = trees()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(tree.name);
  char pattern[] = "/tmp/mivora-usages-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  if (!prepare(tree, root)) {
    state.SkipWithError("a tree, grep or python3 is missing");
    fs::remove_all(root);
    return;
  }
  const fs::path project = root / "project";
  MivoraStore store(std::nullopt);
  std::set<std::string> indexed;
  const std::set<std::string> names = indexTree(project, store, indexed);
  const std::vector<std::string> sorted(names.begin(), names.end());

  std::size_t symbols = 0, withinCount = 0;
  std::size_t found = 0, reference = 0, agreed = 0, rawReference = 0, rawAgreed = 0;
  std::size_t everywhere = 0, agreedEverywhere = 0;
  for (auto _ : state) {
    const std::size_t step = std::max<std::size_t>(1, sorted.size() / (kSymbols * 4));
    for (std::size_t i = 0; i < sorted.size() && symbols < kSymbols; i += step) {
      const std::string& name = sorted[i];
      const std::set<Line> allCode = grepLines(tree, name, root / "mirror", project);
      std::set<Line> code;
      for (const Line& line : allCode) {
        if (indexed.contains(line.first)) code.insert(line);
      }
      const std::set<Line> raw = grepLines(tree, name, project, project);
      const std::size_t files = filesOf(code).size();
      if (files == 0 || files > kMostFiles) continue;
      const Found answer = answerLines(name, store);
      std::set<Line> usageLines;
      for (const Line& line : code) {
        if (!answer.definitions.contains(line)) usageLines.insert(line);
      }
      const double expected = static_cast<double>(filesOf(usageLines).size());
      const bool near = std::abs(static_cast<double>(answer.usedInFiles) - expected) <=
                        kCountTolerance * expected;
      ++symbols;
      withinCount += near ? 1 : 0;
      found += answer.lines.size();
      reference += code.size();
      agreed += common(answer.lines, code);
      everywhere += allCode.size();
      agreedEverywhere += common(answer.lines, allCode);
      rawReference += raw.size();
      rawAgreed += common(answer.lines, raw);
      std::fprintf(stderr, "%-32s grep %3zu lines (%3zu raw) in %2zu files; found %3zu, %3zu agree; "
                   "used in %zu files, grep %.0f%s\n",
                   name.c_str(), code.size(), raw.size(), files, answer.lines.size(),
                   common(answer.lines, code), answer.usedInFiles, expected, near ? "" : "  <-");
    }
  }
  const auto ratio = [](std::size_t a, std::size_t b) { return b == 0 ? 0.0 : double(a) / double(b); };
  state.counters["symbols"] = static_cast<double>(symbols);
  state.counters["recall"] = ratio(agreed, reference);
  state.counters["precision"] = ratio(agreed, found);
  state.counters["countWithin15"] = ratio(withinCount, symbols);
  state.counters["recallAllFiles"] = ratio(agreedEverywhere, everywhere);
  state.counters["rawRecall"] = ratio(rawAgreed, rawReference);
  state.counters["rawPrecision"] = ratio(rawAgreed, found);
  fs::remove_all(root);
}
BENCHMARK(BM_CodeUsagesAgainstGrep)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
