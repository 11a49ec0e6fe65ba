#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/localai/QuantizationMode.h"

namespace mivora {

class UserSettings;

// Which local model to run: its identifier in owner/name form (the key of its manifest entry and
// its folder below the models folder, one level per "/"), a version, the precision of its
// weights and the folder holding its files. A value; any thread.
struct VizaModelConfiguration {
  std::string identifier;
  std::string version;
  QuantizationMode quantization = QuantizationMode::fp16;
  std::filesystem::path localPath;

  // Without a folder, the model's default folder: `defaultFolder(identifier)`.
  VizaModelConfiguration(std::string identifier, std::string version,
                         QuantizationMode quantization,
                         std::optional<std::filesystem::path> localPath = std::nullopt);

  // The small model, kept in int4: 6 layers of width 384. The default. Its folder lies in the
  // data folder of the moment of the call.
  static VizaModelConfiguration compact();
  // The larger model, kept in fp16: 12 layers of width 768; its folder as `compact`'s.
  static VizaModelConfiguration standard();
  // `standard` when the setting "viza_preferred_model_standard" of `settings` is on, else
  // `compact`; read anew at every call.
  static VizaModelConfiguration preferred(const UserSettings& settings);

  // $XDG_DATA_HOME/Mivora/models/viza/<identifier>.
  static std::filesystem::path defaultFolder(const std::string& identifier);

  friend bool operator==(const VizaModelConfiguration&, const VizaModelConfiguration&) = default;
};

inline constexpr std::string_view kCompactModelIdentifier = "orvanta/viza-embed-compact-6x384";
inline constexpr std::string_view kStandardModelIdentifier = "orvanta/viza-embed-standard-12x768";

// Keyed: "identifier", "version", "quantization" (its case name) and "localPath" (a file URI),
// in that order.
nlohmann::ordered_json toJson(const VizaModelConfiguration& configuration);
// Nothing when a key is missing, of the wrong type, the quantization is unknown or the folder is
// not an absolute file URI.
std::optional<VizaModelConfiguration> configurationFromJson(const nlohmann::json& json);

}  // namespace mivora
