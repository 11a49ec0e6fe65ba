#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/model/EnumText.h"

namespace mivora {

// The precision a local model's weights are kept in. Exchanged as its case name ("fp16",
// "int8", "int4"): the worker's load request carries it, and so do stored configurations.
enum class QuantizationMode { fp16, int8, int4 };

template <>
struct EnumNames<QuantizationMode> {
  static constexpr std::array<std::string_view, 3> names = {"fp16", "int8", "int4"};
};

// A model's memory need in this precision relative to fp16. Informational: nothing decides by it.
double memoryMultiplier(QuantizationMode mode);

// As its case name; decoding any other text (or a non-text value) throws nlohmann's type_error.
void to_json(nlohmann::json& json, QuantizationMode mode);
void from_json(const nlohmann::json& json, QuantizationMode& mode);

}  // namespace mivora
