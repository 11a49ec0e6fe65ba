#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/runtime/Date.h"

namespace mivora {

// The last time one application window was seen. Equal when they stand for the same stored
// row (the same `id`).
struct WindowObservation {
  std::string id;                       // see makeId
  std::string appName;                  // as first observed
  std::optional<std::string> bundleId;  // as first observed
  std::string windowTitle;              // as first observed
  Date lastObservedAt;

  // The bundle identifier when present (even when empty), else the application name, then
  // "::" and the title; nothing is trimmed or lower-cased.
  static std::string makeId(std::string_view appName, const std::optional<std::string>& bundleId,
                            std::string_view windowTitle) {
    std::string id(bundleId ? std::string_view(*bundleId) : appName);
    id += "::";
    id += windowTitle;
    return id;
  }

  friend bool operator==(const WindowObservation& a, const WindowObservation& b) {
    return a.id == b.id;
  }
};

}  // namespace mivora
