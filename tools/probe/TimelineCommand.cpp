// mivora-probe timeline record --db <file> --app <name> [--title <t>] [--url <u>] [--text <t>]
//                              [--bundle-id <id>] [--document <path>] [--project <path>]
// mivora-probe timeline segments --db <file> [--limit <n>] [<words>…]
// mivora-probe timeline frames --db <file> [--limit <n>] [--any] [--host <host>]… [<words>…]
// Records one frame stamped now, or lists the latest segments or frames (those holding the
// words, all of them unless --any), from an activity timeline database.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/Clock.h"
#include "core/store/ActivityStore.h"
#include "probe/Commands.h"

namespace mivora::probe {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr int kDefaultLimit = 20;
constexpr std::string_view kSQLiteHeader{"SQLite format 3\0", 16};

const std::vector<std::string> kValueOptions = {"--db",    "--app",       "--title",    "--url",
                                                "--text",  "--bundle-id", "--document", "--project",
                                                "--limit", "--host"};

struct TimelineArguments {
  std::string subcommand;
  std::map<std::string, std::string> values;  // the last value of each option
  std::vector<std::string> hosts;
  std::vector<std::string> words;
  bool any = false;
  int limit = kDefaultLimit;
};

int parsedLimit(const std::string& text) {
  try {
    std::size_t used = 0;
    const int limit = std::stoi(text, &used);
    if (used == text.size() && limit > 0) return limit;
  } catch (const std::exception&) {
  }
  throw UsageError("--limit takes a positive number, not " + text);
}

bool takesValue(const std::string& argument) {
  return std::find(kValueOptions.begin(), kValueOptions.end(), argument) != kValueOptions.end();
}

TimelineArguments parsed(const Arguments& arguments) {
  if (arguments.size() < 2) throw UsageError("timeline takes record, segments or frames");
  TimelineArguments result{.subcommand = arguments[1]};
  if (result.subcommand != "record" && result.subcommand != "segments" &&
      result.subcommand != "frames")
    throw UsageError("timeline takes record, segments or frames, not " + result.subcommand);
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--any") {
      result.any = true;
    } else if (takesValue(argument)) {
      if (i + 1 == arguments.size()) throw UsageError(argument + " needs a value");
      const std::string& value = arguments[++i];
      if (argument == "--host") result.hosts.push_back(value);
      if (argument == "--limit") result.limit = parsedLimit(value);
      result.values[argument] = value;
    } else if (argument.starts_with("--")) {
      throw UsageError("timeline: unknown option " + argument);
    } else {
      result.words.push_back(argument);
    }
  }
  if (!result.values.contains("--db")) throw UsageError("missing --db");
  if (result.subcommand == "record" && !result.values.contains("--app"))
    throw UsageError("timeline record needs --app");
  if (result.subcommand == "record" && !result.words.empty())
    throw UsageError("timeline record takes no words; use --text");
  return result;
}

// Opening a store deletes a file that is not a database, so anything else is refused here.
fs::path checkedDatabase(const std::string& path, bool mayCreate) {
  std::error_code error;
  if (!fs::exists(path, error)) {
    if (mayCreate) return path;
    throw UsageError("no database file at " + path);
  }
  if (!fs::is_regular_file(path, error)) throw UsageError(path + " is not a file");
  std::ifstream file(path, std::ios::binary);
  std::string header(kSQLiteHeader.size(), '\0');
  file.read(header.data(), static_cast<std::streamsize>(header.size()));
  if (file.gcount() != 0 && header != kSQLiteHeader)
    throw UsageError(path + " is not a SQLite database");
  return path;
}

void setIfPresent(json& object, const char* key, const std::optional<std::string>& value) {
  if (value) object[key] = *value;
}

json frameJson(const ActivityFrame& frame) {
  json object = {{"id", frame.id},
                 {"time", secondsSince1970(frame.time)},
                 {"app", frame.app},
                 {"text", frame.text},
                 {"segmentID", frame.segmentID}};
  setIfPresent(object, "bundleID", frame.bundleID);
  setIfPresent(object, "title", frame.title);
  setIfPresent(object, "url", frame.url);
  setIfPresent(object, "host", frame.host());
  setIfPresent(object, "documentPath", frame.documentPath);
  setIfPresent(object, "projectRoot", frame.projectRoot);
  return object;
}

json segmentJson(const ActivitySegment& segment) {
  json object = {{"id", segment.id},
                 {"start", secondsSince1970(segment.start)},
                 {"end", secondsSince1970(segment.end)},
                 {"app", segment.app},
                 {"place", segment.place()},
                 {"frames", segment.frames},
                 {"summary", segment.summary}};
  setIfPresent(object, "projectRoot", segment.projectRoot);
  setIfPresent(object, "host", segment.host);
  setIfPresent(object, "title", segment.title);
  return object;
}

std::optional<std::string> valueOf(const TimelineArguments& arguments, const std::string& name) {
  const auto found = arguments.values.find(name);
  if (found == arguments.values.end()) return std::nullopt;
  return found->second;
}

json recordFrame(ActivityStore& store, const TimelineArguments& arguments) {
  const ActivityFrame frame{.time = Clock::shared()->now(),
                            .app = *valueOf(arguments, "--app"),
                            .bundleID = valueOf(arguments, "--bundle-id"),
                            .title = valueOf(arguments, "--title"),
                            .url = valueOf(arguments, "--url"),
                            .documentPath = valueOf(arguments, "--document"),
                            .projectRoot = valueOf(arguments, "--project"),
                            .text = valueOf(arguments, "--text").value_or("")};
  return {{"frame", frameJson(store.record(frame))}};
}

}  // namespace

json timelineCommand(const Arguments& arguments) {
  const TimelineArguments parsedArguments = parsed(arguments);
  const std::string& database = parsedArguments.values.at("--db");
  ActivityStore store(checkedDatabase(database, parsedArguments.subcommand == "record"));
  json result = {{"db", database}};
  if (parsedArguments.subcommand == "record") {
    result.update(recordFrame(store, parsedArguments));
  } else if (parsedArguments.subcommand == "segments") {
    json segments = json::array();
    for (const ActivitySegment& segment :
         store.segments(std::nullopt, parsedArguments.words, parsedArguments.limit))
      segments.push_back(segmentJson(segment));
    result["segments"] = segments;
  } else {
    json frames = json::array();
    for (const ActivityFrame& frame :
         store.frames(std::nullopt, parsedArguments.words, parsedArguments.any,
                      parsedArguments.hosts, parsedArguments.limit))
      frames.push_back(frameJson(frame));
    result["frames"] = frames;
  }
  return result;
}

}  // namespace mivora::probe
