#include "core/localai/VizaModelConfiguration.h"

#include <utility>

#include "core/localai/LocalAIPaths.h"
#include "core/model/UserSettings.h"
#include "platform/FileUri.h"

namespace mivora {
namespace {

constexpr std::string_view kPresetVersion = "1";
constexpr std::string_view kFileScheme = "file://";

int hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// The path of an absolute "file://" URI with its percent escapes decoded; nothing otherwise.
std::optional<std::filesystem::path> pathOfFileUri(std::string_view uri) {
  if (!uri.starts_with(kFileScheme)) return std::nullopt;
  uri.remove_prefix(kFileScheme.size());
  if (!uri.starts_with('/')) return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      path += uri[i];
      continue;
    }
    if (i + 2 >= uri.size()) return std::nullopt;
    const int high = hexValue(uri[i + 1]);
    const int low = hexValue(uri[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return std::filesystem::path(path);
}

}  // namespace

VizaModelConfiguration::VizaModelConfiguration(std::string identifier, std::string version,
                                               QuantizationMode quantization,
                                               std::optional<std::filesystem::path> localPath)
    : identifier(std::move(identifier)),
      version(std::move(version)),
      quantization(quantization),
      localPath(localPath ? std::move(*localPath) : defaultFolder(this->identifier)) {}

VizaModelConfiguration VizaModelConfiguration::compact() {
  return {std::string(kCompactModelIdentifier), std::string(kPresetVersion),
          QuantizationMode::int4};
}

VizaModelConfiguration VizaModelConfiguration::standard() {
  return {std::string(kStandardModelIdentifier), std::string(kPresetVersion),
          QuantizationMode::fp16};
}

VizaModelConfiguration VizaModelConfiguration::preferred(const UserSettings& settings) {
  return settings.vizaPreferredModelIsStandard() ? standard() : compact();
}

std::filesystem::path VizaModelConfiguration::defaultFolder(const std::string& identifier) {
  return localai::modelsFolder() / std::filesystem::path(identifier);
}

nlohmann::ordered_json toJson(const VizaModelConfiguration& configuration) {
  nlohmann::ordered_json ordered;
  ordered["identifier"] = configuration.identifier;
  ordered["version"] = configuration.version;
  ordered["quantization"] = std::string(toString(configuration.quantization));
  ordered["localPath"] = fileUri(configuration.localPath).value_or(configuration.localPath.string());
  return ordered;
}

std::optional<VizaModelConfiguration> configurationFromJson(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  for (const char* key : {"identifier", "version", "quantization", "localPath"}) {
    if (!json.contains(key) || !json[key].is_string()) return std::nullopt;
  }
  const auto quantization =
      enumFromString<QuantizationMode>(json["quantization"].get_ref<const std::string&>());
  const auto folder = pathOfFileUri(json["localPath"].get_ref<const std::string&>());
  if (!quantization || !folder) return std::nullopt;
  return VizaModelConfiguration(json["identifier"].get<std::string>(),
                                json["version"].get<std::string>(), *quantization, *folder);
}

}  // namespace mivora
