#include "probe/ProbeJson.h"

#include <stdexcept>

#include "core/model/Url.h"

namespace mivora::probe {
namespace {

using nlohmann::json;

template <typename E>
E enumValue(const json& object, const char* key, E fallback) {
  if (!object.contains(key)) return fallback;
  const auto text = object.at(key).get<std::string>();
  if (const auto value = enumFromString<E>(text)) return *value;
  throw std::invalid_argument(std::string("unknown ") + key + " \"" + text + "\"");
}

template <typename E>
std::optional<E> optionalEnum(const json& object, const char* key) {
  if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
  return enumValue<E>(object, key, E{});
}

std::optional<std::string> optionalText(const json& object, const char* key) {
  if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
  return object.at(key).get<std::string>();
}

std::optional<Date> optionalDate(const json& object, const char* key) {
  if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
  return dateFromSecondsSince1970(object.at(key).get<double>());
}

std::vector<std::string> texts(const json& object, const char* key) {
  return object.contains(key) ? object.at(key).get<std::vector<std::string>>()
                              : std::vector<std::string>{};
}

std::optional<Url> urlFrom(const json& object) {
  if (const auto path = optionalText(object, "path")) {
    if (path->starts_with('/')) return Url::fromFilePath(*path);
    return Url::parse(*path);
  }
  return std::nullopt;
}

std::optional<ResourceType> resourceTypeFrom(const json& object) {
  const auto kind = optionalText(object, "resourceType");
  if (!kind) return std::nullopt;
  if (*kind == "application") return ResourceType::application();
  if (*kind == "window") return ResourceType::window();
  if (*kind == "clipboard") return ResourceType::clipboard();
  if (*kind == "file") return ResourceType::file(optionalEnum<FileCategory>(object, "fileCategory"));
  throw std::invalid_argument("unknown resourceType \"" + *kind + "\"");
}

std::optional<DateInterval> intervalFrom(const json& object) {
  if (!object.contains("timeRange")) return std::nullopt;
  const auto& range = object.at("timeRange");
  return DateInterval{dateFromSecondsSince1970(range.at("start").get<double>()),
                      dateFromSecondsSince1970(range.at("end").get<double>())};
}

json optionalJson(const std::optional<std::string>& value) {
  return value ? json(*value) : json(nullptr);
}

json optionalJson(const std::optional<Date>& value) {
  return value ? json(secondsSince1970(*value)) : json(nullptr);
}

}  // namespace

json toJson(const SearchCandidate& candidate) {
  return {
      {"id", candidate.id()},
      {"type", toString(candidate.type())},
      {"title", candidate.title()},
      {"subtitle", optionalJson(candidate.subtitle())},
      {"path", candidate.path() ? json(candidate.path()->string()) : json(nullptr)},
      {"createdAt", optionalJson(candidate.createdAt())},
      {"modifiedAt", optionalJson(candidate.modifiedAt())},
      {"lastOpenedAt", optionalJson(candidate.lastOpenedAt())},
      {"localScore", candidate.localScore()},
      {"metadata", candidate.metadata()},
      {"icon", candidate.displayIconName()},
  };
}

SearchCandidate candidateFromJson(const json& object) {
  return SearchCandidate({
      .id = object.at("id").get<std::string>(),
      .type = enumValue(object, "type", SearchCandidateType::file),
      .title = object.value("title", std::string()),
      .subtitle = optionalText(object, "subtitle"),
      .path = urlFrom(object),
      .appBundleIdentifier = optionalText(object, "appBundleIdentifier"),
      .createdAt = optionalDate(object, "createdAt"),
      .modifiedAt = optionalDate(object, "modifiedAt"),
      .lastOpenedAt = optionalDate(object, "lastOpenedAt"),
      .localScore = object.value("localScore", 0.0),
      .metadata = object.value("metadata", CandidateMetadata{}),
      .windowTitle = optionalText(object, "windowTitle"),
      .clipboardContent = optionalText(object, "clipboardContent"),
      .originApp = optionalText(object, "originApp"),
      .sourceUrl = optionalText(object, "sourceUrl"),
  });
}

MivoraQueryPlan planFromJson(const json& object) {
  using Plan = MivoraQueryPlan;
  const json constraints = object.value("constraints", json::object());
  std::optional<std::vector<std::string>> subjectTerms;
  if (object.contains("subjectTerms")) subjectTerms = texts(object, "subjectTerms");
  std::optional<EvidenceStrength> minimumStrength;
  if (object.contains("minimumEvidenceStrength")) {
    const int weight = object.at("minimumEvidenceStrength").get<int>();
    minimumStrength = evidenceStrengthFromWeight(weight);
    if (!minimumStrength) throw std::invalid_argument("no evidence strength has the weight " + std::to_string(weight));
  }
  return Plan({
      .capabilityIDs = texts(object, "capabilityIDs"),
      .terms = texts(object, "terms"),
      .subjectTerms = std::move(subjectTerms),
      .anchorTerms = texts(object, "anchorTerms"),
      .operation = enumValue(object, "operation", Plan::Operation::retrieve),
      .constraints =
          {
              .resourceType = resourceTypeFrom(constraints),
              .application = optionalText(constraints, "application"),
              .timeRange = intervalFrom(constraints),
              .folder = optionalText(constraints, "folder"),
              .openWithApplication = optionalText(constraints, "openWithApplication"),
              .temporalRelation = optionalEnum<Plan::TemporalRelation>(constraints, "temporalRelation"),
              .activity = optionalEnum<Plan::Activity>(constraints, "activity"),
          },
      .confidence = object.value("confidence", 1.0),
      .requiresLocalEvidence = object.value("requiresLocalEvidence", false),
      .cardinality = enumValue(object, "cardinality", Plan::Cardinality::all),
      .ordering = enumValue(object, "ordering", Plan::Ordering::relevance),
      .evidenceRequirement =
          enumValue(object, "evidenceRequirement", Plan::EvidenceRequirement::anyLocalEvidence),
      .minimumEvidenceStrength = minimumStrength,
  });
}

SearchContext contextFromJson(const json& object) {
  SearchContext context;
  context.frontmostAppName = optionalText(object, "frontmostAppName");
  context.activeWorkspacePath = optionalText(object, "activeWorkspacePath");
  if (object.contains("usageCounts")) {
    for (const auto& [id, count] : object.at("usageCounts").items()) context.usageCounts[id] = count.get<std::int64_t>();
  }
  context.referenceDate = optionalDate(object, "referenceDate").value_or(Date{});
  return context;
}

json toJson(const SearchIntent& intent) {
  json object = {
      {"objectType", intent.objectType ? json(toString(*intent.objectType)) : json(nullptr)},
      {"action", toString(intent.action)},
      {"confidence", intent.confidence},
      {"keywords", intent.keywords},
      {"rawQuery", intent.rawQuery},
      {"sourceApplication", optionalJson(intent.sourceApplication)},
      {"folderHint", optionalJson(intent.folderHint)},
      {"openWithAppHint", optionalJson(intent.openWithAppHint)},
  };
  if (intent.resourceType) {
    static constexpr std::array<std::string_view, 4> kKinds = {"file", "application", "window", "clipboard"};
    object["resourceType"] = kKinds[static_cast<std::size_t>(intent.resourceType->kind)];
    if (intent.resourceType->fileCategory) {
      object["fileCategory"] = toString(*intent.resourceType->fileCategory);
    }
  }
  return object;
}

}  // namespace mivora::probe
