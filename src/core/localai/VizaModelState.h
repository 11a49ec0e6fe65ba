#pragma once

#include <array>
#include <string_view>

#include "core/model/EnumText.h"

namespace mivora {

// Where the local model is in its life: never loaded, loading, loaded and unused since,
// serving, idle and waiting for its unload, unloaded. Shown by its case name (`toString`).
enum class VizaModelState { cold, loading, ready, active, idleWarm, unloaded };

template <>
struct EnumNames<VizaModelState> {
  static constexpr std::array<std::string_view, 6> names = {"cold",   "loading",  "ready",
                                                            "active", "idleWarm", "unloaded"};
};

// Where relevance scores come from: the local model, or the neutral score for every candidate
// while the model must not be used. Exchanged as its case name ("localAI",
// "deterministicOnly"; `toString`, `enumFromString`).
enum class DecisionEngineMode { localAI, deterministicOnly };

template <>
struct EnumNames<DecisionEngineMode> {
  static constexpr std::array<std::string_view, 2> names = {"localAI", "deterministicOnly"};
};

}  // namespace mivora
