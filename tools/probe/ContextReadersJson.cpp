#include "probe/ContextReadersJson.h"

#include <utility>

#include "core/capture/MivoraActivityCoding.h"
#include "probe/Commands.h"
#include "probe/ProbeJson.h"
#include "probe/ProbeTime.h"

namespace mivora::probe {
namespace {

using nlohmann::json;

// Reads the JSON of one record kind; a JSON type error names the section.
class Reader {
 public:
  Reader(const Calendar& calendar) : calendar_(calendar) {}

  Date date(const json& value) const {
    if (value.is_number()) return dateFromSecondsSince1970(value.get<double>());
    return parseInstant(value.get<std::string>(), calendar_);
  }
  std::optional<std::string> text(const json& object, const char* key) const {
    if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
    return object.at(key).get<std::string>();
  }

  CalendarContextResult meetings(const json& object) const {
    CalendarContextResult result{.notice = text(object, "notice")};
    for (const json& each : object.value("meetings", json::array())) {
      result.meetings.push_back({.title = each.value("title", std::string()),
                                 .start = date(each.at("start")),
                                 .end = date(each.at("end"))});
    }
    return result;
  }

  MivoraActivity activity(json object) const {
    const double seconds = secondsSince1970(date(object.at("date")));
    object["date"] = seconds - MivoraActivityCoding::kReferenceDateOffset;
    if (!object.contains("runningApps")) object["runningApps"] = json::array();
    auto activity = MivoraActivityCoding::decoded(object.dump());
    if (!activity) throw UsageError("an activity record does not fit: " + object.dump());
    return *activity;
  }

  BrowserHistoryResult visits(const json& object) const {
    BrowserHistoryResult result;
    for (const json& each : object.value("visits", json::array())) {
      result.visits.push_back({.title = each.value("title", std::string()),
                               .url = each.at("url").get<std::string>(),
                               .date = date(each.at("date")),
                               .browser = each.value("browser", std::string("Chrome")),
                               .profile = text(each, "profile")});
    }
    result.notices = object.value("notices", std::vector<std::string>{});
    return result;
  }

  ActivitySegment segment(const json& object) const {
    return {.id = object.value("id", std::int64_t{0}),
            .start = date(object.at("start")),
            .end = date(object.at("end")),
            .app = object.value("app", std::string()),
            .projectRoot = text(object, "projectRoot"),
            .host = text(object, "host"),
            .title = text(object, "title"),
            .frames = object.value("frames", std::int64_t{1}),
            .summary = object.value("summary", std::string())};
  }

  TabRecord tab(const json& object) const {
    return {.time = date(object.at("time")),
            .browser = object.value("browser", std::string()),
            .title = object.value("title", std::string()),
            .url = object.value("url", std::string()),
            .isActive = object.value("isActive", false)};
  }

  ActivityFrame frame(const json& object) const {
    return {.id = object.value("id", std::int64_t{0}),
            .time = date(object.at("time")),
            .app = object.value("app", std::string()),
            .title = text(object, "title"),
            .url = text(object, "url"),
            .documentPath = text(object, "documentPath"),
            .projectRoot = text(object, "projectRoot"),
            .text = object.value("text", std::string())};
  }

  template <typename Item, typename Read>
  std::vector<Item> list(const json& file, const char* key, Read read) const {
    std::vector<Item> items;
    for (const json& each : file.value(key, json::array())) items.push_back(read(each));
    return items;
  }

 private:
  const Calendar& calendar_;
};

json termsJson(const auto& terms) { return json(std::vector<std::string>(terms.begin(), terms.end())); }

}  // namespace

json intervalJson(const std::optional<DateInterval>& interval, const std::string& zoneId) {
  if (!interval) return nullptr;
  return {{"start", formatInstant(interval->start, zoneId)},
          {"end", formatInstant(interval->end, zoneId)}};
}

json meetingsJson(const CalendarContextResult& result, const std::string& zoneId) {
  json meetings = json::array();
  for (const auto& meeting : result.meetings) {
    meetings.push_back({{"title", meeting.title},
                        {"start", formatInstant(meeting.start, zoneId)},
                        {"end", formatInstant(meeting.end, zoneId)}});
  }
  return {{"meetings", meetings}, {"notice", result.notice ? json(*result.notice) : json()}};
}

json activitiesJson(const std::vector<MivoraActivity>& activities, const std::string& zoneId) {
  json list = json::array();
  for (const auto& activity : activities) {
    list.push_back(MivoraActivityCoding::encodedWithDate(activity,
                                                         formatInstant(activity.date, zoneId)));
  }
  return list;
}

json visitsJson(const BrowserHistoryResult& result, const std::string& zoneId) {
  json visits = json::array();
  for (const auto& visit : result.visits) {
    visits.push_back({{"title", visit.title},
                      {"url", visit.url},
                      {"date", formatInstant(visit.date, zoneId)},
                      {"browser", visit.browser},
                      {"profile", visit.profile ? json(*visit.profile) : json()}});
  }
  return {{"visits", visits}, {"notices", result.notices}};
}

json segmentsJson(const std::vector<ActivitySegment>& segments, const std::string& zoneId) {
  json list = json::array();
  for (const auto& segment : segments) {
    json object = {{"id", segment.id},
                   {"start", formatInstant(segment.start, zoneId)},
                   {"end", formatInstant(segment.end, zoneId)},
                   {"app", segment.app},
                   {"place", segment.place()},
                   {"frames", segment.frames},
                   {"summary", segment.summary}};
    if (segment.projectRoot) object["projectRoot"] = *segment.projectRoot;
    if (segment.host) object["host"] = *segment.host;
    if (segment.title) object["title"] = *segment.title;
    list.push_back(std::move(object));
  }
  return list;
}

json tabsJson(const std::vector<TabRecord>& tabs, const std::string& zoneId) {
  json list = json::array();
  for (const auto& tab : tabs) {
    list.push_back({{"time", formatInstant(tab.time, zoneId)},
                    {"browser", tab.browser},
                    {"title", tab.title},
                    {"url", tab.url},
                    {"isActive", tab.isActive}});
  }
  return list;
}

json framesJson(const std::vector<ActivityFrame>& frames, const std::string& zoneId) {
  json list = json::array();
  for (const auto& frame : frames) {
    json object = {{"id", frame.id},
                   {"time", formatInstant(frame.time, zoneId)},
                   {"app", frame.app},
                   {"text", frame.text}};
    if (frame.title) object["title"] = *frame.title;
    if (frame.url) object["url"] = *frame.url;
    if (frame.documentPath) object["documentPath"] = *frame.documentPath;
    if (frame.projectRoot) object["projectRoot"] = *frame.projectRoot;
    list.push_back(std::move(object));
  }
  return list;
}

FileContextReaders fileContextReaders(const json& file, const Calendar& calendar,
                                      const std::string& zoneId) {
  if (!file.is_object()) throw UsageError("the readers file holds no object");
  const Reader reader(calendar);
  CalendarContextResult meetings;
  std::vector<MivoraActivity> activity;
  std::vector<SearchCandidate> files;
  BrowserHistoryResult visits;
  std::vector<ActivitySegment> segments;
  std::vector<TabRecord> tabs;
  std::vector<ActivityFrame> pageFrames, pageFramesMatchingAny;
  try {
    meetings = reader.meetings(file.value("meetings", json::object()));
    activity = reader.list<MivoraActivity>(file, "activity",
                                           [&](const json& each) { return reader.activity(each); });
    files = reader.list<SearchCandidate>(file, "files", candidateFromJson);
    visits = reader.visits(file.value("visits", json::object()));
    segments = reader.list<ActivitySegment>(file, "segments",
                                            [&](const json& each) { return reader.segment(each); });
    tabs = reader.list<TabRecord>(file, "tabs", [&](const json& each) { return reader.tab(each); });
    const auto frame = [&](const json& each) { return reader.frame(each); };
    pageFrames = reader.list<ActivityFrame>(file, "pageFrames", frame);
    pageFramesMatchingAny = reader.list<ActivityFrame>(file, "pageFramesMatchingAny", frame);
  } catch (const json::exception& error) {
    throw UsageError(std::string("the readers file does not fit: ") + error.what());
  }

  auto calls = std::make_shared<json>(json::array());
  const auto log = [calls](json call) { calls->push_back(std::move(call)); };
  FileContextReaders result{.calls = calls};
  ContextSourceReaders& readers = result.readers;
  readers.meetings = [=](DateInterval range, std::stop_token) {
    log({{"reader", "meetings"}, {"range", intervalJson(range, zoneId)}});
    return meetings;
  };
  readers.activity = [=](const std::set<std::string>& terms,
                         const std::optional<DateInterval>& range, const IndexPolicy&, Date now,
                         std::stop_token) {
    log({{"reader", "activity"}, {"terms", termsJson(terms)},
         {"range", intervalJson(range, zoneId)}, {"now", formatInstant(now, zoneId)}});
    return activity;
  };
  readers.files = [=](const SearchIntent& intent, std::stop_token) {
    log({{"reader", "files"}, {"intent", toJson(intent)}});
    return files;
  };
  readers.visits = [=](DateInterval range, const std::vector<std::string>& terms,
                       const IndexPolicy&, const std::optional<std::string>& browser,
                       std::stop_token) {
    log({{"reader", "visits"}, {"range", intervalJson(range, zoneId)}, {"terms", terms},
         {"browser", browser ? json(*browser) : json()}});
    return visits;
  };
  readers.segments = [=](const std::vector<std::string>& terms,
                         const std::optional<DateInterval>& range) {
    log({{"reader", "segments"}, {"terms", terms}, {"range", intervalJson(range, zoneId)}});
    return segments;
  };
  readers.tabs = [=](const std::vector<DateInterval>& intervals,
                     const std::vector<std::string>& terms) {
    json during = json::array();
    for (const auto& interval : intervals) during.push_back(intervalJson(interval, zoneId));
    log({{"reader", "tabs"}, {"intervals", during}, {"terms", terms}});
    return tabs;
  };
  readers.pageFrames = [=](DateInterval range, const std::vector<std::string>& terms) {
    log({{"reader", "pageFrames"}, {"range", intervalJson(range, zoneId)}, {"terms", terms}});
    return pageFrames;
  };
  readers.pageFramesMatchingAny = [=](DateInterval range, const std::vector<std::string>& terms) {
    log({{"reader", "pageFramesMatchingAny"}, {"range", intervalJson(range, zoneId)},
         {"terms", terms}});
    return pageFramesMatchingAny;
  };
  return result;
}

}  // namespace mivora::probe
