#include "core/contextual/EvidenceExplanation.h"

#include <string_view>

namespace mivora {
namespace {

// The case of the named enumeration, or the JSON reader's error.
template <typename E>
E caseNamed(const nlohmann::json& json, const char* key) {
  const auto text = json.at(key).get<std::string>();
  const auto value = enumFromString<E>(text);
  if (!value) {
    throw nlohmann::json::other_error::create(
        501, std::string("unknown \"") + key + "\" value \"" + text + "\"", &json);
  }
  return *value;
}

}  // namespace

void to_json(nlohmann::json& json, const EvidenceExplanation& explanation) {
  json = nlohmann::json::object();
  json["kind"] = toString(explanation.kind);
  json["text"] = explanation.text;
  json["source"] = toString(explanation.source);
  json["strength"] = weight(explanation.strength);
  if (explanation.timestamp) json["timestamp"] = secondsSince1970(*explanation.timestamp);
  json["verified"] = explanation.verified;
}

void from_json(const nlohmann::json& json, EvidenceExplanation& explanation) {
  EvidenceExplanation read;
  read.kind = caseNamed<EvidenceExplanation::Kind>(json, "kind");
  read.text = json.at("text").get<std::string>();
  read.source = caseNamed<EvidenceSource>(json, "source");
  const auto& strengthJson = json.at("strength");
  const auto strength =
      strengthJson.is_number_integer() ? evidenceStrengthFromWeight(strengthJson.get<int>())
                                       : std::nullopt;
  if (!strength) {
    throw nlohmann::json::other_error::create(
        501, "\"strength\" is no evidence weight: " + strengthJson.dump(), &json);
  }
  read.strength = *strength;
  read.verified = json.at("verified").get<bool>();
  if (const auto at = json.find("timestamp"); at != json.end() && !at->is_null()) {
    read.timestamp = dateFromSecondsSince1970(at->get<double>());
  }
  explanation = std::move(read);
}

}  // namespace mivora
