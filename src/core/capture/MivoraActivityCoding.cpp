#include "core/capture/MivoraActivityCoding.h"

#include <cmath>
#include <utility>
#include <nlohmann/json.hpp>

#include "core/runtime/ClockRange.h"

namespace mivora::MivoraActivityCoding {
namespace {

using nlohmann::json;

// Thrown inside `decoded` for a value that does not fit its field.
struct Unfit {};

std::string text(const json& value) {
  if (!value.is_string()) throw Unfit{};
  return value.get<std::string>();
}

std::vector<std::string> texts(const json& value) {
  if (!value.is_array()) throw Unfit{};
  std::vector<std::string> result;
  result.reserve(value.size());
  for (const json& item : value) result.push_back(text(item));
  return result;
}

template <typename E>
E named(const json& value) {
  const auto found = enumFromString<E>(text(value));
  if (!found) throw Unfit{};
  return *found;
}

// A missing key or null is absent; anything else must fit.
template <typename T, typename Read>
std::optional<T> optional(const json& object, const char* key, Read read) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  return read(*found);
}

const json& required(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) throw Unfit{};
  return *found;
}

void setIfPresent(json& object, const char* key, const std::optional<std::string>& value) {
  if (value) object[key] = *value;
}

}  // namespace

std::string encoded(const MivoraActivity& activity) {
  return encodedWithDate(activity, secondsSince1970(activity.date) - kReferenceDateOffset).dump();
}

json encodedWithDate(const MivoraActivity& activity, json date) {
  json object = {{"date", std::move(date)},
                 {"app", activity.app},
                 {"runningApps", activity.runningApps},
                 {"ocrTerms", activity.ocrTerms}};
  setIfPresent(object, "title", activity.title);
  setIfPresent(object, "documentPath", activity.documentPath);
  setIfPresent(object, "clipboardID", activity.clipboardID);
  if (activity.kind) object["kind"] = std::string(toString(*activity.kind));
  if (activity.resourceType) object["resourceType"] = std::string(toString(*activity.resourceType));
  setIfPresent(object, "resourceID", activity.resourceID);
  setIfPresent(object, "url", activity.url);
  setIfPresent(object, "text", activity.text);
  return object;
}

std::optional<MivoraActivity> decoded(std::string_view input) {
  const json object = json::parse(input, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  try {
    const json& date = required(object, "date");
    // Counted from 2001; a date the clock cannot hold (before 1677 or after 2262) is no date.
    if (!date.is_number() || !clockHolds(date.get<double>() + kReferenceDateOffset)) {
      return std::nullopt;
    }
    MivoraActivity activity{
        .date = dateFromSecondsSince1970(date.get<double>() + kReferenceDateOffset),
        .app = text(required(object, "app")),
        .runningApps = texts(required(object, "runningApps")),
        .ocrTerms = optional<std::vector<std::string>>(object, "ocrTerms", texts)
                        .value_or(std::vector<std::string>{}),
        .title = optional<std::string>(object, "title", text),
        .documentPath = optional<std::string>(object, "documentPath", text),
        .clipboardID = optional<std::string>(object, "clipboardID", text),
        .kind = optional<MivoraActivity::Kind>(object, "kind", named<MivoraActivity::Kind>),
        .resourceType =
            optional<SearchCandidateType>(object, "resourceType", named<SearchCandidateType>),
        .resourceID = optional<std::string>(object, "resourceID", text),
        .url = optional<std::string>(object, "url", text),
        .text = optional<std::string>(object, "text", text),
    };
    return activity;
  } catch (const Unfit&) {
    return std::nullopt;
  }
}

}  // namespace mivora::MivoraActivityCoding
