#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/context/LiveServices.h"
#include "core/files/FileCandidateProvider.h"
#include "core/files/FileSearchCapability.h"
#include "core/model/MetadataKey.h"
#include "core/understanding/analysis/QueryText.h"
#include "probe/Commands.h"

namespace mivora::probe {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollInterval{50};
constexpr double kDefaultTimeoutSeconds = 30;

struct FilesRequest {
  std::string query;
  std::optional<FileCategory> kind;
  std::optional<fs::path> home;
  std::optional<std::string> waitFor;    // a path the index should come to answer with
  std::optional<fs::path> readyFile;     // written once the index is prepared
  double timeoutSeconds = kDefaultTimeoutSeconds;
};

const std::vector<std::string> kValueOptions = {"--kind", "--home", "--wait-for", "--ready-file",
                                                "--timeout"};

double parsedSeconds(const std::string& text) {
  try {
    std::size_t used = 0;
    const double seconds = std::stod(text, &used);
    if (used == text.size() && seconds > 0) return seconds;
  } catch (const std::exception&) {
  }
  throw UsageError("--timeout takes a positive number of seconds, not " + text);
}

FileCategory parsedKind(const std::string& text) {
  if (auto kind = enumFromString<FileCategory>(text)) return *kind;
  std::string names;
  for (const FileCategory kind : allCases<FileCategory>())
    names += (names.empty() ? "" : ", ") + std::string(toString(kind));
  throw UsageError("--kind takes one of " + names + ", not " + text);
}

// files <keywords…> [--kind <category>] [--home <dir>] [--wait-for <path>] [--ready-file <file>]
//       [--timeout <seconds>]
FilesRequest parsed(const Arguments& arguments) {
  FilesRequest request;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (std::ranges::find(kValueOptions, argument) == kValueOptions.end()) {
      request.query += (request.query.empty() ? "" : " ") + argument;
      continue;
    }
    if (i + 1 == arguments.size()) throw UsageError(argument + " needs a value");
    const std::string& value = arguments[++i];
    if (argument == "--kind") request.kind = parsedKind(value);
    if (argument == "--home") request.home = value;
    if (argument == "--wait-for") request.waitFor = value;
    if (argument == "--ready-file") request.readyFile = value;
    if (argument == "--timeout") request.timeoutSeconds = parsedSeconds(value);
  }
  if (QueryText::words(request.query).empty()) throw UsageError("files needs keywords");
  std::error_code error;
  if (request.home && !fs::is_directory(*request.home, error))
    throw UsageError("no folder at " + request.home->string());
  return request;
}

// A provider over another home folder keeps its index in memory and uses the default index
// policy, so nothing of the user's own index or settings is touched.
std::unique_ptr<FileCandidateProvider> providerFor(const fs::path& home) {
  const fs::path root = MivoraStore::canonical(fs::absolute(home).string());
  return std::make_unique<FileCandidateProvider>(
      std::nullopt, std::nullopt, IndexPolicy::defaultPolicy(),
      FileCandidateProvider::Environment{.clock = Clock::shared(),
                                         .settings = UserSettings::shared(),
                                         .home = root,
                                         .dataFolder = root / ".local/share/Mivora"});
}

SearchIntent intentFor(const FilesRequest& request) {
  SearchIntent::Arguments arguments;
  arguments.keywords = QueryText::words(request.query);
  arguments.rawQuery = request.query;
  if (request.kind) arguments.resourceType = ResourceType::file(*request.kind);
  return SearchIntent(std::move(arguments));
}

json candidateJson(const SearchCandidate& candidate) {
  const auto& metadata = candidate.metadata();
  const auto score = metadata.find(std::string(MetadataKey::contentMatchScore));
  const auto isDir = metadata.find(std::string(MetadataKey::isDir));
  return {{"id", candidate.id()},
          {"title", candidate.title()},
          {"isDir", isDir != metadata.end() && isDir->second == "true"},
          {"score", score == metadata.end() ? json(nullptr) : json(std::stod(score->second))},
          {"localScore", candidate.localScore()}};
}

bool answers(const std::vector<SearchCandidate>& candidates, const std::string& path) {
  return std::ranges::any_of(candidates,
                             [&](const SearchCandidate& candidate) { return candidate.id() == path; });
}

}  // namespace

// Prepares the index (crawling when it is due), asks the file-search capability and prints the
// candidates with the index's scores. With --wait-for it then asks again every 50 ms until the
// path is among the answers, which measures how soon a new file can be found.
json filesCommand(const Arguments& arguments) {
  const FilesRequest request = parsed(arguments);
  std::unique_ptr<FileCandidateProvider> own;
  if (request.home) own = providerFor(*request.home);
  FileCandidateProvider& provider = own ? *own : LiveServices::files();
  const FileSearchCapability capability(
      [&provider]() -> FileCandidateProvider& { return provider; }, UserSettings::shared);
  const SearchIntent intent = intentFor(request);
  const auto ask = [&] { return capability.fetchCandidates(request.query, intent, {}, {}, {}); };

  provider.prepareIndex();
  std::vector<SearchCandidate> candidates = ask();
  json result = {{"query", request.query},
                 {"keywords", intent.keywords},
                 {"kind", request.kind ? json(toString(*request.kind)) : json(nullptr)},
                 {"indexed", provider.isIndexed()},
                 {"indexedEntries", provider.indexedEntryCount()}};

  if (request.waitFor) {
    const std::string wanted = MivoraStore::canonical(fs::absolute(*request.waitFor).string());
    if (request.readyFile) std::ofstream(*request.readyFile) << "ready\n";
    const auto started = SteadyClock::now();
    const auto deadline =
        started + std::chrono::duration_cast<SteadyClock::duration>(
                      std::chrono::duration<double>(request.timeoutSeconds));
    while (!answers(candidates, wanted) && SteadyClock::now() < deadline) {
      std::this_thread::sleep_for(kPollInterval);
      candidates = ask();
    }
    const std::chrono::duration<double> waited = SteadyClock::now() - started;
    result["waitedFor"] = {{"path", wanted},
                           {"found", answers(candidates, wanted)},
                           {"seconds", waited.count()}};
  }
  json rows = json::array();
  for (const SearchCandidate& candidate : candidates) rows.push_back(candidateJson(candidate));
  result["candidates"] = std::move(rows);
  return result;
}

}  // namespace mivora::probe
