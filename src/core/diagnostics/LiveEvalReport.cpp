#include "core/diagnostics/LiveEvalReport.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "core/model/EnumText.h"
#include "core/model/MetadataKey.h"
#include "platform/AtomicFile.h"

namespace mivora::LiveEval {
namespace {

using Json = nlohmann::json;  // std::map objects: keys come out sorted

constexpr int kIndentWidth = 2;
constexpr double kScoreScale = 1000;
constexpr mode_t kReportMode = 0644;

template <typename Value>
void putIfPresent(Json& object, const char* key, const std::optional<Value>& value) {
  if (value) object[key] = *value;
}

Json resultJson(const Result& result) {
  Json object = {{"rank", result.rank},
                 {"type", result.type},
                 {"title", result.title},
                 {"score", result.score}};
  putIfPresent(object, "subtitle", result.subtitle);
  putIfPresent(object, "path", result.path);
  putIfPresent(object, "url", result.url);
  putIfPresent(object, "section", result.section);
  putIfPresent(object, "why", result.why);
  putIfPresent(object, "openWithAppName", result.openWithAppName);
  return object;
}

Json rowJson(const Row& row) {
  Json results = Json::array();
  for (const Result& result : row.results) results.push_back(resultJson(result));
  Json object = {{"id", row.id},
                 {"query", row.query},
                 {"settledMs", row.settledMs},
                 {"settled", row.settled},
                 {"status", row.status},
                 {"stages", Json(row.stages)},
                 {"results", std::move(results)}};
  putIfPresent(object, "route", row.route);
  putIfPresent(object, "firstResultMs", row.firstResultMs);
  putIfPresent(object, "understood", row.understood);
  putIfPresent(object, "plan", row.plan);
  return object;
}

// Writes "/" inside the JSON's strings as "\/"; a "/" can stand nowhere else in JSON, but
// the scan follows the strings (and their escapes) so it never depends on that.
std::string escapingSlashes(std::string_view json) {
  std::string out;
  out.reserve(json.size() + json.size() / 16);
  bool inString = false;
  bool escaped = false;
  for (const char c : json) {
    if (inString && !escaped && c == '/') {
      out += "\\/";
      continue;
    }
    out += c;
    if (escaped) {
      escaped = false;
    } else if (inString && c == '\\') {
      escaped = true;
    } else if (c == '"') {
      inString = !inString;
    }
  }
  return out;
}

}  // namespace

double reportedScore(double score) { return std::round(score * kScoreScale) / kScoreScale; }

Result resultFor(const SearchCandidate& candidate, int rank) {
  Result result;
  result.rank = rank;
  result.type = std::string(toString(candidate.type()));
  result.title = candidate.title();
  result.subtitle = candidate.subtitle();
  if (candidate.path()) result.path = candidate.path()->filePath();
  result.url = candidate.sourceUrl();
  if (!result.url) result.url = candidate.metadataValue(std::string(MetadataKey::tabURL));
  result.section = candidate.metadataValue(std::string(MetadataKey::section));
  result.score = reportedScore(candidate.localScore());
  result.why = candidate.metadataValue(std::string(MetadataKey::why));
  result.openWithAppName = candidate.metadataValue(std::string(MetadataKey::openWithAppName));
  return result;
}

std::vector<Result> resultsFor(const std::vector<SearchCandidate>& candidates) {
  const std::size_t count = std::min(candidates.size(), kReportedResults);
  std::vector<Result> results;
  results.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    results.push_back(resultFor(candidates[i], static_cast<int>(i) + 1));
  }
  return results;
}

std::string renderReport(const std::vector<Row>& rows) {
  Json report = Json::array();
  for (const Row& row : rows) report.push_back(rowJson(row));
  // Texts of the user's files may hold broken UTF-8; those bytes become U+FFFD.
  const std::string json =
      report.dump(kIndentWidth, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
  return escapingSlashes(json);
}

bool writeReport(const std::filesystem::path& path, std::string_view report) {
  return AtomicFile::write(path, report, kReportMode) == AtomicFile::Error::none;
}

}  // namespace mivora::LiveEval
