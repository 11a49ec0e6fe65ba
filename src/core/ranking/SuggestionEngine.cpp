#include "core/ranking/SuggestionEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace mivora::SuggestionEngine {
namespace {

constexpr double kJustNowSeconds = 90;
constexpr double kSecondsPerMinute = 60;
constexpr double kSecondsPerHour = 3600;
constexpr double kSecondsPerDay = 86'400;
constexpr double kYesterdayEndSeconds = 2 * kSecondsPerDay;

double secondsBetween(Date from, Date to) {
  return std::chrono::duration<double>(to - from).count();
}

double decayedFrequency(const UsageRecord& record, Date now) {
  const double days = std::max(0.0, secondsBetween(record.lastOpenedAt, now) / kSecondsPerDay);
  const auto opens = static_cast<double>(std::max<std::int64_t>(record.openCount, 0));
  return std::log(opens + 1) * std::exp2(-days / kFrequencyHalfLifeDays);
}

std::string wholeNumber(double value) {
  return std::to_string(static_cast<long long>(std::floor(value)));
}

}  // namespace

std::vector<UsageRecord> recent(const std::vector<UsageRecord>& records, std::string_view type,
                                std::size_t limit) {
  std::vector<UsageRecord> kept;
  for (const UsageRecord& record : records) {
    if (record.type == type) kept.push_back(record);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const UsageRecord& a, const UsageRecord& b) {
    return a.lastOpenedAt > b.lastOpenedAt;
  });
  if (kept.size() > limit) kept.resize(limit);
  return kept;
}

std::vector<UsageRecord> frequent(const std::vector<UsageRecord>& records, std::string_view type,
                                  std::size_t limit,
                                  const std::unordered_set<std::string>& excluding, Date now) {
  std::vector<std::pair<double, UsageRecord>> scored;
  for (const UsageRecord& record : records) {
    if (record.type != type || excluding.contains(record.candidateID)) continue;
    scored.emplace_back(decayedFrequency(record, now), record);
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<UsageRecord> result;
  for (std::size_t i = 0; i < scored.size() && i < limit; ++i) result.push_back(scored[i].second);
  return result;
}

std::string openedPhrase(Date lastOpened, Date now) {
  const double seconds = secondsBetween(lastOpened, now);
  if (!(seconds >= kJustNowSeconds)) return "opened just now";
  if (seconds < kSecondsPerHour)
    return "opened " + wholeNumber(seconds / kSecondsPerMinute) + " min ago";
  if (seconds < kSecondsPerDay)
    return "opened " + wholeNumber(seconds / kSecondsPerHour) + " h ago";
  if (seconds < kYesterdayEndSeconds) return "opened yesterday";
  return "opened " + wholeNumber(seconds / kSecondsPerDay) + " days ago";
}

}  // namespace mivora::SuggestionEngine
