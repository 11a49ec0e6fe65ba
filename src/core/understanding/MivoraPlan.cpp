#include "core/understanding/MivoraPlan.h"

#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace mivora {
namespace {

bool sameDistinctWords(const std::vector<std::string>& first,
                       const std::vector<std::string>& second) {
  return std::set<std::string>(first.begin(), first.end()) ==
         std::set<std::string>(second.begin(), second.end());
}

template <typename E>
void writeEnum(nlohmann::json& json, E value) {
  json = std::string(toString(value));
}

template <typename E>
void readEnum(const nlohmann::json& json, E& value) {
  const auto& text = json.get_ref<const std::string&>();
  const auto parsed = enumFromString<E>(text);
  if (!parsed) {
    throw nlohmann::json::type_error::create(302, "no case is named \"" + text + "\"", &json);
  }
  value = *parsed;
}

}  // namespace

bool MivoraPlan::differsMaterially(const MivoraPlan& other) const {
  // Optionals compare as the plan needs: absent against present differs, as do two unequal
  // present values.
  return route != other.route || task != other.task || targetApp != other.targetApp ||
         sourceApp != other.sourceApp || fileKind != other.fileKind ||
         fileExtensions != other.fileExtensions || timeRange != other.timeRange ||
         !sameDistinctWords(keywords, other.keywords);
}

void to_json(nlohmann::json& json, MivoraPlan::Route value) { writeEnum(json, value); }
void from_json(const nlohmann::json& json, MivoraPlan::Route& value) { readEnum(json, value); }
void to_json(nlohmann::json& json, MivoraPlan::Task value) { writeEnum(json, value); }
void from_json(const nlohmann::json& json, MivoraPlan::Task& value) { readEnum(json, value); }
void to_json(nlohmann::json& json, MivoraPlan::Relation value) { writeEnum(json, value); }
void from_json(const nlohmann::json& json, MivoraPlan::Relation& value) { readEnum(json, value); }
void to_json(nlohmann::json& json, MivoraPlan::ActivityResource value) { writeEnum(json, value); }
void from_json(const nlohmann::json& json, MivoraPlan::ActivityResource& value) {
  readEnum(json, value);
}
void to_json(nlohmann::json& json, MivoraPlan::Ordering value) { writeEnum(json, value); }
void from_json(const nlohmann::json& json, MivoraPlan::Ordering& value) { readEnum(json, value); }
void to_json(nlohmann::json& json, MivoraPlan::Entity::Kind value) { writeEnum(json, value); }
void from_json(const nlohmann::json& json, MivoraPlan::Entity::Kind& value) {
  readEnum(json, value);
}

}  // namespace mivora
