#include "probe/CaptureScript.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "probe/Commands.h"
#include "probe/ProbeTime.h"

namespace mivora::probe {
namespace {

using nlohmann::json;

constexpr std::int64_t kFirstPid = 10000;
constexpr std::uint32_t kFirstWindowId = 0x1000001;

Date secondsAfter(Date origin, double seconds) {
  return origin + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

// The numbering of pids and window ids the script leaves to the replay.
class Identities {
 public:
  std::int64_t pid(const std::string& bundleId) {
    return pids_.try_emplace(bundleId, kFirstPid + std::int64_t(pids_.size())).first->second;
  }
  std::uint32_t windowId(const std::string& bundleId, const std::string& title) {
    const auto key = std::make_pair(bundleId, title);
    return windows_.try_emplace(key, kFirstWindowId + std::uint32_t(windows_.size())).first->second;
  }

 private:
  std::map<std::string, std::int64_t> pids_;
  std::map<std::pair<std::string, std::string>, std::uint32_t> windows_;
};

class Reader {
 public:
  Reader(const Calendar& calendar) : calendar_(calendar) {}

  Date instant(const json& value, const std::string& where) const {
    if (value.is_number()) return secondsAfter(start_, value.get<double>());
    if (value.is_string()) return parseInstant(value.get<std::string>(), calendar_);
    throw UsageError(where + ": a time is seconds after start or an ISO-8601 instant");
  }
  Date requiredInstant(const json& object, const char* key, const std::string& where) const {
    if (!object.contains(key)) throw UsageError(where + " needs \"" + key + "\"");
    return instant(object[key], where + "." + key);
  }
  void setStart(const json& value) {
    if (value.is_number()) {
      start_ = secondsAfter(Date{}, value.get<double>());
    } else if (value.is_string()) {
      start_ = parseInstant(value.get<std::string>(), calendar_);
    } else {
      throw UsageError("the script needs \"start\": an ISO-8601 instant or seconds since 1970");
    }
  }
  Date start() const { return start_; }

 private:
  const Calendar& calendar_;
  Date start_;
};

std::optional<std::string> optionalText(const json& object, const char* key) {
  if (!object.contains(key) || object[key].is_null()) return std::nullopt;
  if (!object[key].is_string()) throw UsageError(std::string("\"") + key + "\" must be text");
  return object[key].get<std::string>();
}

std::vector<ScriptTab> tabsOf(const json& list) {
  std::vector<ScriptTab> tabs;
  for (const json& tab : list) {
    tabs.push_back({optionalText(tab, "title").value_or(""), optionalText(tab, "url").value_or("")});
  }
  return tabs;
}

ScriptWindow windowOf(const json& item, const Reader& reader, Identities& identities,
                      const std::string& where) {
  ScriptWindow window;
  window.at = reader.requiredInstant(item, "at", where);
  window.until = item.contains("until") ? reader.instant(item["until"], where + ".until")
                                        : window.at + std::chrono::seconds(10);
  if (window.until <= window.at) throw UsageError(where + ": \"until\" must come after \"at\"");
  window.app = optionalText(item, "app");
  window.bundleId = optionalText(item, "bundleId");
  window.title = optionalText(item, "title").value_or("");
  window.document = optionalText(item, "document");
  if (window.document && !window.document->starts_with('/'))
    throw UsageError(where + ": \"document\" must be an absolute path");
  const std::string bundle = window.bundleId.value_or(window.app.value_or(""));
  window.pid = item.value("pid", identities.pid(bundle));
  window.windowId = item.value("windowId", identities.windowId(bundle, window.title));
  if (const auto url = optionalText(item, "url")) {
    window.frontTab = ScriptTab{optionalText(item, "tabTitle").value_or(window.title), *url};
  }
  if (item.contains("tabs")) window.tabs = tabsOf(item["tabs"]);
  if (item.contains("text")) window.text = item["text"].get<std::vector<std::string>>();
  return window;
}

ScriptOpened openedOf(const json& item, const Reader& reader, const std::string& where) {
  ScriptOpened opened;
  opened.at = reader.requiredInstant(item, "at", where);
  const std::string kind = optionalText(item, "kind").value_or("opened");
  if (kind == "viewed") {
    opened.kind = MivoraActivity::Kind::viewed;
  } else if (kind != "opened") {
    throw UsageError(where + ": \"kind\" is opened or viewed");
  }
  const std::string type = optionalText(item, "type").value_or("file");
  const auto parsedType = enumFromString<SearchCandidateType>(type);
  if (!parsedType) throw UsageError(where + ": unknown result type " + type);
  opened.type = *parsedType;
  opened.title = optionalText(item, "title").value_or("");
  opened.path = optionalText(item, "path");
  if (opened.path && !opened.path->starts_with('/'))
    throw UsageError(where + ": \"path\" must be an absolute path");
  opened.id = optionalText(item, "id").value_or(opened.path.value_or(opened.title));
  opened.subtitle = optionalText(item, "subtitle");
  opened.app = optionalText(item, "app");
  return opened;
}

const json& listOf(const json& script, const char* key) {
  static const json empty = json::array();
  if (!script.contains(key)) return empty;
  if (!script[key].is_array()) throw UsageError(std::string("\"") + key + "\" must be a list");
  return script[key];
}

std::string item(const char* list, std::size_t index) {
  return std::string(list) + "[" + std::to_string(index) + "]";
}

}  // namespace

const ScriptWindow* CaptureScript::windowAt(Date instant) const {
  const ScriptWindow* front = nullptr;
  for (const ScriptWindow& window : windows) {
    if (window.at <= instant && instant < window.until) front = &window;
  }
  return front;
}

bool CaptureScript::isLockedAt(Date instant) const {
  return std::ranges::any_of(locked, [&](const ScriptSpan& span) {
    return span.at <= instant && instant < span.until;
  });
}

CaptureScript CaptureScript::parse(const json& json, const Calendar& calendar) {
  if (!json.is_object()) throw UsageError("the script must be a JSON object");
  Reader reader(calendar);
  reader.setStart(json.contains("start") ? json["start"] : nlohmann::json());
  CaptureScript script;
  script.start = reader.start();
  Identities identities;
  Date latest = script.start;
  const auto seen = [&](Date instant) {
    if (instant < script.start) throw UsageError("a time in the script lies before \"start\"");
    latest = std::max(latest, instant);
  };

  const auto& samples = listOf(json, "samples");
  for (std::size_t i = 0; i < samples.size(); ++i) {
    script.windows.push_back(windowOf(samples[i], reader, identities, item("samples", i)));
    seen(script.windows.back().at);
    seen(script.windows.back().until);
  }
  const auto& copies = listOf(json, "copies");
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const std::string where = item("copies", i);
    std::string id = optionalText(copies[i], "id").value_or("");
    if (id.empty()) throw UsageError(where + " needs \"id\"");
    if (!id.starts_with("clip::")) id = "clip::" + id;
    script.copies.push_back({reader.requiredInstant(copies[i], "at", where), id,
                             optionalText(copies[i], "app")});
    seen(script.copies.back().at);
  }
  const auto& opened = listOf(json, "opened");
  for (std::size_t i = 0; i < opened.size(); ++i) {
    script.opened.push_back(openedOf(opened[i], reader, item("opened", i)));
    seen(script.opened.back().at);
  }
  const auto& locked = listOf(json, "locked");
  for (std::size_t i = 0; i < locked.size(); ++i) {
    const std::string where = item("locked", i);
    script.locked.push_back({reader.requiredInstant(locked[i], "at", where),
                             reader.requiredInstant(locked[i], "until", where)});
    seen(script.locked.back().at);
    seen(script.locked.back().until);
  }
  script.end = json.contains("end") ? reader.instant(json["end"], "end") : latest;
  seen(script.end);
  return script;
}

}  // namespace mivora::probe
