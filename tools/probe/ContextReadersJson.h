#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/contextual/ContextSourceReaders.h"
#include "platform/Calendar.h"

// Contextual readers as the probe reads and prints them. Dates are ISO-8601 texts (read in the
// calendar's zone when they carry no offset) or seconds since 1970; printed as ISO-8601.
namespace mivora::probe {

// Readers answering from a file, and the log of every call made to them with its arguments.
struct FileContextReaders {
  ContextSourceReaders readers;
  std::shared_ptr<nlohmann::json> calls;  // an array, in call order
};

// {"meetings": {"meetings": [{"title", "start", "end"}], "notice"},
//  "activity": [activity records of the activity history's coding],
//  "files": [candidates], "visits": {"visits": [{"title", "url", "date", "browser",
//  "profile"}], "notices": []}, "segments": [{"id", "start", "end", "app", "projectRoot",
//  "host", "title", "frames", "summary"}], "tabs": [{"time", "browser", "title", "url",
//  "isActive"}], "pageFrames" and "pageFramesMatchingAny": [{"id", "time", "app", "title",
//  "url", "documentPath", "projectRoot", "text"}]}. Every key may be missing (no answer);
// each reader gives its whole answer whatever it is asked. Throws `UsageError` naming what
// does not fit.
FileContextReaders fileContextReaders(const nlohmann::json& file, const Calendar& calendar,
                                      const std::string& zoneId);

nlohmann::json meetingsJson(const CalendarContextResult& result, const std::string& zoneId);
nlohmann::json activitiesJson(const std::vector<MivoraActivity>& activities,
                              const std::string& zoneId);
nlohmann::json visitsJson(const BrowserHistoryResult& result, const std::string& zoneId);
nlohmann::json segmentsJson(const std::vector<ActivitySegment>& segments,
                            const std::string& zoneId);
nlohmann::json tabsJson(const std::vector<TabRecord>& tabs, const std::string& zoneId);
nlohmann::json framesJson(const std::vector<ActivityFrame>& frames, const std::string& zoneId);
nlohmann::json intervalJson(const std::optional<DateInterval>& interval,
                            const std::string& zoneId);

}  // namespace mivora::probe
