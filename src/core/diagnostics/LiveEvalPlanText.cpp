#include "core/diagnostics/LiveEvalPlanText.h"

#include <cstdio>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include "core/model/EnumText.h"
#include "core/runtime/IcuText.h"
#include "core/runtime/Text.h"

namespace mivora::LiveEval {
namespace {

constexpr std::string_view kRangeSeparator = " – ";

std::string confidenceText(double confidence) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", confidence);
  return buffer;
}

std::string entitiesText(const std::vector<MivoraPlan::Entity>& entities) {
  std::vector<std::string> parts;
  parts.reserve(entities.size());
  for (const MivoraPlan::Entity& entity : entities) {
    parts.push_back(std::string(toString(entity.kind)) + ":" + entity.name);
  }
  return text::joined(parts, ", ");
}

void putOptional(std::map<std::string, std::string>& map, const char* key,
                 const std::optional<std::string>& value) {
  if (value) map[key] = *value;
}

}  // namespace

std::string shortDateTime(Date date) {
  const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kShort, icu::DateFormat::kShort, icu::Locale::getDefault()));
  if (!format) return {};
  const double millis = secondsSince1970(date) * 1000;
  icu::UnicodeString text;
  format->format(millis, text);
  return text::toUtf8(text);
}

std::map<std::string, std::string> describe(const MivoraPlan& plan, const DateText& dateText) {
  std::map<std::string, std::string> map;
  map["task"] = std::string(toString(plan.task));
  map["keywords"] = text::joined(plan.keywords, " ");
  map["planner"] = plan.planner;
  map["confidence"] = confidenceText(plan.confidence);
  if (plan.alternative) map["alternative"] = std::string(toString(*plan.alternative));
  putOptional(map, "sourceApp", plan.sourceApp);
  putOptional(map, "targetApp", plan.targetApp);
  putOptional(map, "folder", plan.folder);
  if (plan.fileKind) map["fileKind"] = std::string(toString(*plan.fileKind));
  if (plan.timeRange) {
    map["time"] = dateText(plan.timeRange->start) + std::string(kRangeSeparator) +
                  dateText(plan.timeRange->end);
  }
  if (plan.relation) map["relation"] = std::string(toString(*plan.relation));
  if (!plan.anchorTerms.empty()) map["anchor"] = text::joined(plan.anchorTerms, " ");
  if (plan.activityResource != MivoraPlan::ActivityResource::anything) {
    map["resource"] = std::string(toString(plan.activityResource));
  }
  if (plan.wantsTabs) map["wantsTabs"] = "true";
  if (!plan.entities.empty()) map["entities"] = entitiesText(plan.entities);
  return map;
}

}  // namespace mivora::LiveEval
