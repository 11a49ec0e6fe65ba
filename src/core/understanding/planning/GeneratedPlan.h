#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/model/EnumText.h"
#include "core/understanding/MivoraPlan.h"

namespace mivora {

// The routes the model may choose; each is named as the plan route of the same name.
// Calendar, terminal and any are deliberately not offered.
enum class GeneratedRoute {
  files,
  folders,
  projects,
  apps,
  code,
  windows,
  activity,
  clipboard,
  mail,
  system
};

template <>
struct EnumNames<GeneratedRoute> {
  static constexpr std::array<std::string_view, 10> names = {
      "files",   "folders",  "projects",  "apps", "code",
      "windows", "activity", "clipboard", "mail", "system"};
};

// The structured answer the model fills in. The schema carries a guide per field, which is
// what the model reads to know what to copy from the query.
struct GeneratedPlan {
  GeneratedRoute route = GeneratedRoute::files;
  std::string subject;
  std::string openWithApp;
  std::string sourceApp;
  std::string timePhrase;
  std::string anchor;

  // A JSON Schema of the answer: an object of the six fields in order, each with its guide,
  // all required; the route one of the ten route names.
  static const nlohmann::ordered_json& schema();

  // The answer as a plan, or nothing when a field is missing or not text, or the route is
  // not one of the ten.
  static std::optional<GeneratedPlan> decode(const nlohmann::json& answer);

  friend bool operator==(const GeneratedPlan&, const GeneratedPlan&) = default;
};

// The plan route of the same name as the generated route.
std::optional<MivoraPlan::Route> planRoute(GeneratedRoute route);

}  // namespace mivora
