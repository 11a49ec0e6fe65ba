#include "probe/PlanJson.h"

#include "probe/ProbeTime.h"

namespace mivora::probe {
namespace {

using nlohmann::json;

template <typename Value>
json optionalJson(const std::optional<Value>& value) {
  return value ? json(*value) : json(nullptr);
}

template <typename E>
json enumJson(const std::optional<E>& value) {
  return value ? json(toString(*value)) : json(nullptr);
}

json intervalJson(const std::optional<DateInterval>& interval, const std::string& zoneId) {
  if (!interval) return nullptr;
  return {{"start", formatInstant(interval->start, zoneId)},
          {"end", formatInstant(interval->end, zoneId)}};
}

json resourceTypeJson(const std::optional<ResourceType>& type) {
  if (!type) return nullptr;
  constexpr const char* kKinds[] = {"file", "application", "window", "clipboard"};
  return {{"kind", kKinds[static_cast<int>(type->kind)]},
          {"fileCategory", enumJson(type->fileCategory)}};
}

json entitiesJson(const std::vector<MivoraPlan::Entity>& entities) {
  json list = json::array();
  for (const auto& entity : entities) {
    list.push_back({{"kind", toString(entity.kind)}, {"span", entity.span}, {"name", entity.name}});
  }
  return list;
}

}  // namespace

json planJson(const MivoraPlan& plan, const std::string& zoneId) {
  return {
      {"route", toString(plan.route)},
      {"task", toString(plan.task)},
      {"confidence", plan.confidence},
      {"alternative", enumJson(plan.alternative)},
      {"fileKind", enumJson(plan.fileKind)},
      {"fileExtensions", plan.fileExtensions},
      {"sourceApp", optionalJson(plan.sourceApp)},
      {"targetApp", optionalJson(plan.targetApp)},
      {"contextApps", plan.contextApps},
      {"folder", optionalJson(plan.folder)},
      {"timeRange", intervalJson(plan.timeRange, zoneId)},
      {"relation", enumJson(plan.relation)},
      {"anchorTerms", plan.anchorTerms},
      {"anchorHasEvent", plan.anchorHasEvent},
      {"anchorHour", optionalJson(plan.anchorHour)},
      {"anchorMinute", optionalJson(plan.anchorMinute)},
      {"activityResource", toString(plan.activityResource)},
      {"quantity", optionalJson(plan.quantity)},
      {"wantsTabs", plan.wantsTabs},
      {"ordering", toString(plan.ordering)},
      {"asksForRecentUse", plan.asksForRecentUse},
      {"keywords", plan.keywords},
      {"entities", entitiesJson(plan.entities)},
      {"rawQuery", plan.rawQuery},
      {"planner", plan.planner},
  };
}

json intentJson(const SearchIntent& intent, const std::string& zoneId) {
  return {
      {"objectType", enumJson(intent.objectType)},
      {"resourceType", resourceTypeJson(intent.resourceType)},
      {"timeRange", intervalJson(intent.timeRange, zoneId)},
      {"sourceApplication", optionalJson(intent.sourceApplication)},
      {"explicitFileType", optionalJson(intent.explicitFileType)},
      {"fileExtensions", intent.fileExtensions},
      {"action", toString(intent.action)},
      {"semanticText", optionalJson(intent.semanticText)},
      {"confidence", intent.confidence},
      {"folderHint", optionalJson(intent.folderHint)},
      {"keywords", intent.keywords},
      {"rawQuery", intent.rawQuery},
      {"openWithAppHint", optionalJson(intent.openWithAppHint)},
      {"newestFirst", intent.newestFirst},
  };
}

json queryPlanJson(const MivoraQueryPlan& plan, const std::string& zoneId) {
  const auto& constraints = plan.constraints;
  return {
      {"capabilityIDs", plan.capabilityIDs},
      {"terms", plan.terms},
      {"subjectTerms", plan.subjectTerms},
      {"anchorTerms", plan.anchorTerms},
      {"operation", toString(plan.operation)},
      {"constraints",
       {
           {"resourceType", resourceTypeJson(constraints.resourceType)},
           {"application", optionalJson(constraints.application)},
           {"timeRange", intervalJson(constraints.timeRange, zoneId)},
           {"folder", optionalJson(constraints.folder)},
           {"openWithApplication", optionalJson(constraints.openWithApplication)},
           {"temporalRelation", enumJson(constraints.temporalRelation)},
           {"activity", enumJson(constraints.activity)},
           {"fileExtensions", constraints.fileExtensions},
       }},
      {"confidence", plan.confidence},
      {"requiresLocalEvidence", plan.requiresLocalEvidence},
      {"cardinality", toString(plan.cardinality)},
      {"ordering", toString(plan.ordering)},
      {"evidenceRequirement", toString(plan.evidenceRequirement)},
      {"minimumEvidenceStrength", enumJson(plan.minimumEvidenceStrength)},
  };
}

json contextualJson(const std::optional<ContextualMivora>& request, const std::string& zoneId) {
  if (!request) return nullptr;
  return {
      {"intent", intentJson(request->intent, zoneId)},
      {"notice", request->notice},
      {"anchorTerms", request->anchorTerms},
      {"kind", toString(request->kind)},
      {"relation", toString(request->relation)},
      {"contextTerms", request->contextTerms},
      {"meetingHour", optionalJson(request->meetingHour)},
      {"isWebsite", request->isWebsite},
      {"isDownload", request->isDownload},
      {"requestedLimit", optionalJson(request->requestedLimit)},
      {"meetingMinute", optionalJson(request->meetingMinute)},
      {"wantsTabs", request->wantsTabs},
  };
}

json recentItemJson(const std::optional<RecentItemQuery>& query) {
  if (!query) return nullptr;
  return {{"category", enumJson(query->category)},
          {"application", optionalJson(query->application)}};
}

}  // namespace mivora::probe
