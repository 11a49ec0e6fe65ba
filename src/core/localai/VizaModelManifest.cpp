#include "core/localai/VizaModelManifest.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace mivora {
namespace {

using nlohmann::json;

struct ModelManifestDecodingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const json& required(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) {
    throw ModelManifestDecodingError(std::string("missing key \"") + key + "\"");
  }
  return *found;
}

std::string requiredText(const json& object, const char* key) {
  const json& value = required(object, key);
  if (!value.is_string()) {
    throw ModelManifestDecodingError(std::string("\"") + key + "\" is not a string");
  }
  return value.get<std::string>();
}

const json& requiredArray(const json& object, const char* key) {
  const json& value = required(object, key);
  if (!value.is_array()) {
    throw ModelManifestDecodingError(std::string("\"") + key + "\" is not an array");
  }
  return value;
}

void expectObject(const json& value, const char* what) {
  if (!value.is_object()) throw ModelManifestDecodingError(std::string(what) + " is not an object");
}

ModelFileManifestEntry decodeFile(const json& object) {
  expectObject(object, "a file");
  ModelFileManifestEntry file;
  file.path = requiredText(object, "path");
  if (const auto sha = object.find("sha256"); sha != object.end() && !sha->is_null()) {
    if (!sha->is_string()) throw ModelManifestDecodingError("\"sha256\" is not a string");
    file.sha256 = sha->get<std::string>();
  }
  const json& size = required(object, "sizeBytes");
  if (!size.is_number_integer()) {
    throw ModelManifestDecodingError("\"sizeBytes\" is not an integer");
  }
  if (size.is_number_unsigned() && size.get<std::uint64_t>() > INT64_MAX) {
    throw ModelManifestDecodingError("\"sizeBytes\" is out of range");
  }
  file.sizeBytes = size.get<std::int64_t>();
  return file;
}

ModelManifestEntry decodeModel(const json& object) {
  expectObject(object, "a model");
  ModelManifestEntry model;
  model.identifier = requiredText(object, "identifier");
  model.revision = requiredText(object, "revision");
  model.baseURL = requiredText(object, "baseURL");
  model.license = requiredText(object, "license");
  for (const json& file : requiredArray(object, "files")) model.files.push_back(decodeFile(file));
  return model;
}

}  // namespace

const ModelManifestEntry* ModelManifest::entry(const VizaModelConfiguration& config) const {
  for (const ModelManifestEntry& model : models) {
    if (model.identifier == config.identifier) return &model;
  }
  return nullptr;
}

VizaModelResult<ModelManifest> ModelManifest::decode(std::string_view text) {
  json document;
  try {
    document = json::parse(text);
  } catch (const json::exception& error) {  // a syntax error, or a number beyond a double
    return VizaModelError::manifestMalformed(std::string("not JSON: ") + error.what());
  }
  try {
    expectObject(document, "the manifest");
    ModelManifest manifest;
    for (const json& model : requiredArray(document, "models")) {
      manifest.models.push_back(decodeModel(model));
    }
    return manifest;
  } catch (const ModelManifestDecodingError& error) {
    return VizaModelError::manifestMalformed(error.what());
  } catch (const json::exception& error) {
    return VizaModelError::manifestMalformed(error.what());
  }
}

json ModelManifest::encode() const {
  json encodedModels = json::array();
  for (const ModelManifestEntry& model : models) {
    json encodedFiles = json::array();
    for (const ModelFileManifestEntry& file : model.files) {
      json encoded = json::object();
      encoded["path"] = file.path;
      if (file.sha256) encoded["sha256"] = *file.sha256;
      encoded["sizeBytes"] = file.sizeBytes;
      encodedFiles.push_back(std::move(encoded));
    }
    encodedModels.push_back({{"identifier", model.identifier},
                             {"revision", model.revision},
                             {"baseURL", model.baseURL},
                             {"license", model.license},
                             {"files", std::move(encodedFiles)}});
  }
  return {{"models", std::move(encodedModels)}};
}

bool isModelRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  while (!path.empty()) {
    const auto end = path.find('/');
    const auto part = path.substr(0, end);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace mivora
