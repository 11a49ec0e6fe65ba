#include "core/understanding/planning/GeneratedPlan.h"

#include <array>

namespace mivora {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

struct FieldGuide {
  std::string_view name;
  std::string_view guide;
};

constexpr std::string_view kRouteField = "route";

constexpr std::array<FieldGuide, 6> kFieldGuides = {{
    {kRouteField, "Which source answers the query"},
    {"subject",
     "The words naming what the user wants, copied from the query, without request words, "
     "times or app names"},
    {"openWithApp",
     "App the user wants the result opened with (\"open X in Y\"), copied from the query, else "
     "empty"},
    {"sourceApp",
     "App the items came from or live in (\"photos from WhatsApp\", \"chrome tab\"), copied "
     "from the query, else empty"},
    {"timePhrase", "Time expression copied from the query (\"yesterday evening\"), else empty"},
    {"anchor", "For 'while/during/before/after X' questions, X copied from the query, else empty"},
}};

ordered_json fieldSchema(const FieldGuide& field) {
  ordered_json schema = {{"type", "string"}, {"description", field.guide}};
  if (field.name == kRouteField) {
    ordered_json routes = ordered_json::array();
    for (std::string_view name : EnumNames<GeneratedRoute>::names) routes.push_back(name);
    schema["enum"] = std::move(routes);
  }
  return schema;
}

ordered_json makeSchema() {
  ordered_json properties = ordered_json::object();
  ordered_json required = ordered_json::array();
  for (const FieldGuide& field : kFieldGuides) {
    properties[std::string(field.name)] = fieldSchema(field);
    required.push_back(field.name);
  }
  return {{"type", "object"},
          {"properties", std::move(properties)},
          {"required", std::move(required)},
          {"additionalProperties", false}};
}

const std::string* textField(const json& answer, std::string_view name) {
  const auto found = answer.find(name);
  if (found == answer.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

}  // namespace

const ordered_json& GeneratedPlan::schema() {
  static const ordered_json schema = makeSchema();
  return schema;
}

std::optional<GeneratedPlan> GeneratedPlan::decode(const json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const std::string* route = textField(answer, kRouteField);
  const std::string* subject = textField(answer, "subject");
  const std::string* openWithApp = textField(answer, "openWithApp");
  const std::string* sourceApp = textField(answer, "sourceApp");
  const std::string* timePhrase = textField(answer, "timePhrase");
  const std::string* anchor = textField(answer, "anchor");
  if (!route || !subject || !openWithApp || !sourceApp || !timePhrase || !anchor) {
    return std::nullopt;
  }
  const auto generatedRoute = enumFromString<GeneratedRoute>(*route);
  if (!generatedRoute) return std::nullopt;
  return GeneratedPlan{*generatedRoute, *subject, *openWithApp, *sourceApp, *timePhrase, *anchor};
}

std::optional<MivoraPlan::Route> planRoute(GeneratedRoute route) {
  return enumFromString<MivoraPlan::Route>(toString(route));
}

}  // namespace mivora
