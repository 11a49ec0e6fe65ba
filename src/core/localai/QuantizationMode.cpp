#include "core/localai/QuantizationMode.h"

#include <string>

namespace mivora {

double memoryMultiplier(QuantizationMode mode) {
  switch (mode) {
    case QuantizationMode::fp16:
      return 1.0;
    case QuantizationMode::int8:
      return 0.55;
    case QuantizationMode::int4:
      return 0.32;
  }
  return 1.0;
}

void to_json(nlohmann::json& json, QuantizationMode mode) { json = std::string(toString(mode)); }

void from_json(const nlohmann::json& json, QuantizationMode& mode) {
  const auto parsed = enumFromString<QuantizationMode>(json.get<std::string>());
  if (!parsed) {
    throw nlohmann::json::type_error::create(302, "unknown quantization " + json.dump(), &json);
  }
  mode = *parsed;
}

}  // namespace mivora
