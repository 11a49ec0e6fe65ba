#include "core/understanding/analysis/StaticAppCatalog.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mivora {
namespace {

using json = nlohmann::json;

[[noreturn]] void fail(std::size_t index, std::string_view field, std::string_view problem) {
  throw StaticAppCatalog::DecodingError("application " + std::to_string(index) + ": \"" +
                                        std::string(field) + "\" " + std::string(problem));
}

const json* field(const json& object, const char* name) {
  const auto found = object.find(name);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::optional<std::string> optionalText(const json& object, const char* name, std::size_t index) {
  const json* value = field(object, name);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) fail(index, name, "must be a string");
  return value->get<std::string>();
}

bool optionalFlag(const json& object, const char* name, std::size_t index) {
  const json* value = field(object, name);
  if (value == nullptr) return false;
  if (!value->is_boolean()) fail(index, name, "must be true or false");
  return value->get<bool>();
}

std::vector<std::string> optionalTexts(const json& object, const char* name, std::size_t index) {
  const json* value = field(object, name);
  if (value == nullptr) return {};
  if (!value->is_array()) fail(index, name, "must be an array of strings");
  std::vector<std::string> texts;
  for (const auto& item : *value) {
    if (!item.is_string()) fail(index, name, "must be an array of strings");
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

AppEntry entryFrom(const json& object, std::size_t index) {
  if (!object.is_object())
    throw StaticAppCatalog::DecodingError("application " + std::to_string(index) +
                                          " is not an object");
  auto name = optionalText(object, "name", index);
  if (!name || name->empty()) fail(index, "name", "is required");
  return AppEntry::make(*std::move(name), optionalText(object, "bundleID", index),
                        optionalText(object, "path", index),
                        optionalFlag(object, "isBrowser", index),
                        optionalTexts(object, "aliases", index));
}

}  // namespace

StaticAppCatalog StaticAppCatalog::fromJson(std::string_view text) {
  json document;
  try {
    document = json::parse(text);
  } catch (const json::parse_error& error) {
    throw DecodingError(std::string("the catalog is not JSON: ") + error.what());
  }
  return fromJson(document);
}

StaticAppCatalog StaticAppCatalog::fromJson(const json& document) {
  if (!document.is_array()) throw DecodingError("the catalog is not a JSON array of applications");
  StaticAppCatalog catalog;
  catalog.entries.reserve(document.size());
  for (std::size_t index = 0; index < document.size(); ++index) {
    catalog.entries.push_back(entryFrom(document[index], index));
  }
  return catalog;
}

}  // namespace mivora
