#include "probe/EvidenceJson.h"

#include "probe/Commands.h"
#include "probe/ProbeTime.h"

namespace mivora::probe {
namespace {

using nlohmann::json;

template <typename E>
E enumValue(const json& value, const char* key) {
  if (value.is_string()) {
    if (auto parsed = enumFromString<E>(value.get<std::string>())) return *parsed;
  }
  throw UsageError(std::string("unknown ") + key + ": " + value.dump());
}

EvidenceStrength strengthValue(const json& value) {
  if (value.is_number_integer()) {
    if (auto strength = evidenceStrengthFromWeight(value.get<int>())) return *strength;
  }
  throw UsageError("unknown strength: " + value.dump());
}

std::optional<std::string> optionalText(const json& object, const char* key) {
  if (!object.contains(key) || object[key].is_null()) return std::nullopt;
  if (!object[key].is_string()) throw UsageError(std::string(key) + " must be text");
  return object[key].get<std::string>();
}

template <typename E>
std::set<E> enumSet(const json& object, const char* key) {
  std::set<E> values;
  if (object.contains(key))
    for (const json& value : object[key]) values.insert(enumValue<E>(value, key));
  return values;
}

}  // namespace

MivoraEvidenceEvent evidenceEventFromJson(const json& object, const Calendar& calendar) {
  if (!object.is_object()) throw UsageError("an evidence record must be a JSON object");
  const auto date = [&](const char* key) {
    if (!object.contains(key) || !object[key].is_string())
      throw UsageError(std::string(key) + " must be an ISO-8601 date");
    return parseInstant(object[key].get<std::string>(), calendar);
  };
  MivoraEvidenceEvent event{
      .id = optionalText(object, "id").value_or(""),
      .start = date("start"),
      .kind = enumValue<MivoraActivity::Kind>(object.value("kind", json()), "kind"),
      .resourceType = object.contains("resourceType")
                          ? std::optional(enumValue<SearchCandidateType>(object["resourceType"],
                                                                         "resourceType"))
                          : std::nullopt,
      .resourceID = optionalText(object, "resourceID"),
      .appName = optionalText(object, "appName"),
      .appBundleIdentifier = optionalText(object, "appBundleIdentifier"),
      .title = optionalText(object, "title"),
      .documentPath = optionalText(object, "documentPath"),
      .sourceURL = optionalText(object, "sourceURL"),
      .source = enumValue<EvidenceSource>(object.value("source", json()), "source"),
      .strength = strengthValue(object.value("strength", json())),
      .confidence = object.value("confidence", 1.0),
      .privacyClass = object.contains("privacyClass")
                          ? enumValue<EvidencePrivacyClass>(object["privacyClass"], "privacyClass")
                          : EvidencePrivacyClass::localContextOnly,
      .terms = object.value("terms", std::vector<std::string>{}),
  };
  if (object.contains("end")) event.end = date("end");
  return MivoraEvidenceEvent::normalized(std::move(event));
}

json evidenceEventJson(const MivoraEvidenceEvent& event, const std::string& zoneId) {
  json object = {{"id", event.id},
                 {"start", formatInstant(event.start, zoneId)},
                 {"end", formatInstant(event.end, zoneId)},
                 {"kind", toString(event.kind)}};
  if (event.resourceType) object["resourceType"] = toString(*event.resourceType);
  const std::pair<const char*, const std::optional<std::string>*> texts[] = {
      {"resourceID", &event.resourceID},   {"appName", &event.appName},
      {"appBundleIdentifier", &event.appBundleIdentifier}, {"title", &event.title},
      {"documentPath", &event.documentPath}, {"sourceURL", &event.sourceURL}};
  for (const auto& [key, value] : texts)
    if (*value) object[key] = **value;
  object["source"] = toString(event.source);
  object["strength"] = weight(event.strength);
  object["confidence"] = event.confidence;
  object["privacyClass"] = toString(event.privacyClass);
  object["terms"] = event.terms;
  return object;
}

EvidenceQuery evidenceQueryFromJson(const json& object, const Calendar& calendar) {
  if (!object.is_object()) throw UsageError("an evidence query must be a JSON object");
  EvidenceQuery query{
      .terms = object.value("terms", std::set<std::string>{}),
      .activities = enumSet<MivoraActivity::Kind>(object, "activities"),
      .resourceTypes = enumSet<SearchCandidateType>(object, "resourceTypes"),
      .sources = enumSet<EvidenceSource>(object, "sources"),
      .limit = object.value("limit", EvidenceQuery::kDefaultLimit),
  };
  if (object.contains("range")) {
    const json& range = object["range"];
    query.range = DateInterval{parseInstant(range.value("start", ""), calendar),
                               parseInstant(range.value("end", ""), calendar)};
  }
  if (object.contains("minimumStrength"))
    query.minimumStrength = strengthValue(object["minimumStrength"]);
  return EvidenceQuery::normalized(std::move(query));
}

EvidenceJoinPlan evidenceJoinPlanFromJson(const json& object, const Calendar& calendar) {
  if (!object.is_object() || !object.contains("anchor") || !object.contains("target"))
    throw UsageError("a join plan needs an anchor and a target query");
  return EvidenceJoinPlan::normalized({
      .anchor = evidenceQueryFromJson(object["anchor"], calendar),
      .target = evidenceQueryFromJson(object["target"], calendar),
      .relation = enumValue<EvidenceJoinPlan::Relation>(object.value("relation", json("during")),
                                                        "relation"),
      .beforeWindow = object.value("beforeWindow", 0.0),
      .afterWindow = object.value("afterWindow", 0.0),
  });
}

json evidenceJoinJson(const EvidenceJoin& join, const std::string& zoneId) {
  const EvidenceExplanation& explanation = join.explanation;
  json explained = {{"kind", toString(explanation.kind)},
                    {"text", explanation.text},
                    {"source", toString(explanation.source)},
                    {"strength", weight(explanation.strength)},
                    {"verified", explanation.verified}};
  if (explanation.timestamp) explained["timestamp"] = formatInstant(*explanation.timestamp, zoneId);
  return {{"anchor", join.anchor.id},
          {"target", join.target.id},
          {"distance", join.distance},
          {"explanation", explained}};
}

}  // namespace mivora::probe
