#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/sqlite/SQLiteDatabase.h"
#include "core/store/ActivityFrame.h"
#include "core/store/ActivityStore.h"
#include "store/StoreTestSupport.h"

namespace mivora::activitytest {

// A moment well in the past of any test run, so the shared clock never bounds it.
constexpr double kBase = 1'700'000'000;
constexpr double kDay = 86'400;

// A frame `offset` seconds after `kBase`.
inline ActivityFrame frame(double offset, std::string app = "Editor", std::string text = "",
                           std::optional<std::string> url = std::nullopt,
                           std::optional<std::string> projectRoot = std::nullopt,
                           std::optional<std::string> title = std::nullopt) {
  return ActivityFrame{.time = storetest::at(kBase + offset),
                       .app = std::move(app),
                       .title = std::move(title),
                       .url = std::move(url),
                       .projectRoot = std::move(projectRoot),
                       .text = std::move(text)};
}

inline DateInterval span(double fromOffset, double toOffset) {
  return {storetest::at(kBase + fromOffset), storetest::at(kBase + toOffset)};
}

// Every segment, in the order they were made.
inline std::vector<ActivitySegment> allSegments(ActivityStore& store) {
  auto segments = store.segments(std::nullopt, {}, 10'000);
  std::sort(segments.begin(), segments.end(),
            [](const ActivitySegment& a, const ActivitySegment& b) { return a.id < b.id; });
  return segments;
}

// The first column of every row, as text ("<null>" for NULL), read through a connection of
// its own.
inline std::vector<std::string> column(const std::filesystem::path& file, const std::string& sql) {
  SQLiteDatabase database(file.string());
  std::vector<std::string> values;
  database.query(sql, {}, [&](const SQLiteDatabase::Row& row) {
    values.push_back(row.string(0).value_or("<null>"));
    return true;
  });
  return values;
}

}  // namespace mivora::activitytest
