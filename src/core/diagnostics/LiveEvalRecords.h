#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The records of the evaluation mode: a query read from the input file, and the report's row
// and result for it. Plain values.
namespace mivora::LiveEval {

// One query of the input file.
struct Input {
  std::string id;
  std::string q;

  friend bool operator==(const Input&, const Input&) = default;
};

// One shown result, as the report writes it.
struct Result {
  int rank = 0;  // from 1
  std::string type;
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<std::string> path;
  std::optional<std::string> url;
  std::optional<std::string> section;
  double score = 0;  // to three decimals
  std::optional<std::string> why;
  // The application the result opens with, when not the default one.
  std::optional<std::string> openWithAppName;

  friend bool operator==(const Result&, const Result&) = default;
};

// One report entry per query.
struct Row {
  std::string id;
  std::string query;
  std::optional<std::string> route;
  std::optional<std::int64_t> firstResultMs;
  std::int64_t settledMs = 0;
  // False when the search had not settled at the time limit: the row holds what was shown
  // then, which may be rows an earlier query left on screen.
  bool settled = true;
  std::string status;
  std::optional<std::string> understood;
  std::optional<std::map<std::string, std::string>> plan;
  std::map<std::string, std::int64_t> stages;
  std::vector<Result> results;

  friend bool operator==(const Row&, const Row&) = default;
};

}  // namespace mivora::LiveEval
