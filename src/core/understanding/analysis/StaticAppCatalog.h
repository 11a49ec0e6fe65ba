#pragma once

#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/understanding/analysis/AppCatalogProviding.h"

namespace mivora {

// A fixed list of applications, for tests and the probe.
struct StaticAppCatalog final : AppCatalogProviding {
  // The document is not a catalog; `what()` says which entry and field are wrong.
  struct DecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  std::vector<AppEntry> entries;

  StaticAppCatalog() = default;
  explicit StaticAppCatalog(std::vector<AppEntry> entries) : entries(std::move(entries)) {}

  std::vector<AppEntry> apps() const override { return entries; }

  // A catalog file: a JSON array of objects
  //   {"name": text, "bundleID": text?, "path": text?, "isBrowser": bool?, "aliases": [text]?}
  // Each object becomes an entry as a discovered application would: its aliases are derived
  // from name and bundle identifier, and "aliases" adds to them. Only "name" is required;
  // unknown fields are ignored. Throws `DecodingError`.
  static StaticAppCatalog fromJson(std::string_view json);
  static StaticAppCatalog fromJson(const nlohmann::json& document);
};

}  // namespace mivora
