#include "core/understanding/planning/FoundationModelPlanner.h"
#include "platform/FileContents.h"

#include <iterator>
#include <nlohmann/json.hpp>

#include "core/understanding/planning/AppleMivoraPlanModel.h"
#include "platform/LanguageModelService.h"

namespace mivora {
namespace {

using nlohmann::json;
using Guide = FoundationModelPlanner::Guide;

constexpr std::string_view kIntroduction =
    "You read one query typed into a Mac launcher and decide which source answers it.";
constexpr std::string_view kCopyRule =
    "Do not answer the query. Copy text exactly from the query for every text field; leave a "
    "field empty when the query does not say it.";
constexpr std::string_view kSourcesHeading = "Sources:";
constexpr std::string_view kExamplesHeading = "Examples:";
constexpr std::string_view kArrow = " \u2192 ";

// Thrown inside decoding only; any problem makes the whole guide invalid.
struct InvalidGuide {};

const std::string& requiredText(const json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) throw InvalidGuide{};
  return found->get_ref<const std::string&>();
}

// Absent and null both mean "not given".
std::optional<std::string> optionalText(const json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw InvalidGuide{};
  return found->get<std::string>();
}

const json& requiredMember(const json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end()) throw InvalidGuide{};
  return *found;
}

std::map<std::string, std::string> routesIn(const json& routes) {
  if (!routes.is_object()) throw InvalidGuide{};
  std::map<std::string, std::string> descriptions;
  for (const auto& [name, description] : routes.items()) {
    if (!description.is_string()) throw InvalidGuide{};
    descriptions[name] = description.get<std::string>();
  }
  return descriptions;
}

Guide::Example exampleIn(const json& example) {
  if (!example.is_object()) throw InvalidGuide{};
  return {requiredText(example, "query"),     requiredText(example, "route"),
          requiredText(example, "subject"),   optionalText(example, "openWithApp"),
          optionalText(example, "sourceApp"), optionalText(example, "timePhrase"),
          optionalText(example, "anchor")};
}

std::vector<Guide::Example> examplesIn(const json& examples) {
  if (!examples.is_array()) throw InvalidGuide{};
  std::vector<Guide::Example> decoded;
  decoded.reserve(examples.size());
  for (const json& example : examples) decoded.push_back(exampleIn(example));
  return decoded;
}

void appendQuoted(std::string& line, std::string_view key, std::string_view value) {
  line.append(", ").append(key).append("=\"").append(value).append("\"");
}

void appendOptionalQuoted(std::string& line, std::string_view key,
                          const std::optional<std::string>& value) {
  if (value) appendQuoted(line, key, *value);
}

// "query" → route=…, subject="…"[, openWithApp="…"…]; texts are quoted as they stand.
std::string exampleLine(const Guide::Example& example) {
  std::string line = "\"" + example.query + "\"";
  line.append(kArrow).append("route=").append(example.route);
  appendQuoted(line, "subject", example.subject);
  appendOptionalQuoted(line, "openWithApp", example.openWithApp);
  appendOptionalQuoted(line, "sourceApp", example.sourceApp);
  appendOptionalQuoted(line, "timePhrase", example.timePhrase);
  appendOptionalQuoted(line, "anchor", example.anchor);
  return line;
}

}  // namespace

std::optional<Guide> Guide::decode(std::string_view text) {
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return std::nullopt;
  try {
    return Guide{routesIn(requiredMember(document, "routes")),
                 examplesIn(requiredMember(document, "examples"))};
  } catch (const InvalidGuide&) {
    return std::nullopt;
  }
}

std::optional<Guide> Guide::load(const MivoraResources::Bundle& bundle) {
  const auto location = bundle.url("planner-examples", "json", "lexicon");
  if (!location) return std::nullopt;
  const auto text = fileContents(*location);
  if (!text) return std::nullopt;
  return decode(*text);
}

std::shared_ptr<MivoraPlanModel> FoundationModelPlanner::makeIfAvailable(
    std::shared_ptr<LanguageModelService> service) {
  if (!service || !service->isAvailable()) return nullptr;
  return std::make_shared<AppleMivoraPlanModel>(std::move(service));
}

const std::optional<Guide>& FoundationModelPlanner::guide() {
  static const std::optional<Guide> loaded = Guide::load(MivoraResources::bundle());
  return loaded;
}

std::string FoundationModelPlanner::instructions() { return instructions(guide()); }

std::string FoundationModelPlanner::instructions(const std::optional<Guide>& guide) {
  std::string text;
  text.append(kIntroduction).append("\n").append(kCopyRule).append("\n").append(kSourcesHeading);
  if (guide) {
    for (const auto& [route, description] : guide->routes) {
      text.append("\n- ").append(route).append(": ").append(description);
    }
  }
  text.append("\n").append(kExamplesHeading);
  if (guide) {
    for (const Guide::Example& example : guide->examples) {
      text.append("\n").append(exampleLine(example));
    }
  }
  return text;
}

}  // namespace mivora
