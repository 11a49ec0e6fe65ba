#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostics/LiveEvalRecords.h"
#include "core/model/SearchCandidate.h"

namespace mivora::LiveEval {

// The shown results a row keeps.
inline constexpr std::size_t kReportedResults = 8;

// The candidate as the report shows it at 1-based `rank`.
Result resultFor(const SearchCandidate& candidate, int rank);

// The report entries of the first `kReportedResults` candidates, ranked from 1.
std::vector<Result> resultsFor(const std::vector<SearchCandidate>& candidates);

// The score to three decimals, halves away from zero (0.12345 → 0.123, 0.0005 → 0.001).
double reportedScore(double score);

// The report: one pretty-printed JSON array of the rows in order, every object's keys sorted,
// optional fields without a value left out, and "/" in texts written as "\/".
std::string renderReport(const std::vector<Row>& rows);

// Writes the report text to the path, whole or not at all. False when it cannot be written.
bool writeReport(const std::filesystem::path& path, std::string_view report);

}  // namespace mivora::LiveEval
