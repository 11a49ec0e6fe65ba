#include "core/store/FileProvenance.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

namespace mivora {
namespace {

using Field = std::optional<std::string> FileProvenance::*;

// The keys in their written order, with the field each names.
constexpr std::array<std::pair<const char*, Field>, 6> kKeys = {{
    {"sourceUrl", &FileProvenance::sourceUrl},
    {"referrerUrl", &FileProvenance::referrerUrl},
    {"originApp", &FileProvenance::originApp},
    {"domain", &FileProvenance::domain},
    {"friendlyName", &FileProvenance::friendlyName},
    {"sender", &FileProvenance::sender},
}};

}  // namespace

std::string FileProvenance::toJson() const {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [key, field] : kKeys) {
    if (this->*field) object[key] = *(this->*field);
  }
  return object.dump();
}

std::optional<FileProvenance> FileProvenance::fromJson(std::string_view json) {
  const nlohmann::json object = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return std::nullopt;
  FileProvenance provenance;
  for (const auto& [key, field] : kKeys) {
    const auto value = object.find(key);
    if (value == object.end()) continue;
    if (!value->is_string()) return std::nullopt;
    provenance.*field = value->get<std::string>();
  }
  return provenance;
}

}  // namespace mivora
