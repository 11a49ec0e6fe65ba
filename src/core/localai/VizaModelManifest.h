#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaModelError.h"

namespace mivora {

// One file of a model: where it goes below the model's folder, its SHA-256 digest when the
// manifest gives one (64 lowercase hexadecimal digits), and its size.
struct ModelFileManifestEntry {
  std::string path;  // relative to the model's folder; "/" separates subfolders
  std::optional<std::string> sha256;
  std::int64_t sizeBytes = 0;
  friend bool operator==(const ModelFileManifestEntry&, const ModelFileManifestEntry&) = default;
};

// One installable model: its identifier (a configuration's), revision, the address prefix its
// files are fetched from (a file's address is the prefix followed at once by its path), its
// licence and its files in download order.
struct ModelManifestEntry {
  std::string identifier;
  std::string revision;
  std::string baseURL;
  std::string license;
  std::vector<ModelFileManifestEntry> files;
  friend bool operator==(const ModelManifestEntry&, const ModelManifestEntry&) = default;
};

// The models the program can install, as "viza-model-manifest.json" lists them.
struct ModelManifest {
  std::vector<ModelManifestEntry> models;

  // The first entry whose identifier is the configuration's, compared as exact text.
  const ModelManifestEntry* entry(const VizaModelConfiguration& config) const;

  // Decodes the manifest's JSON text; `manifestMalformed` for text that is not JSON, a missing
  // required key or a value of the wrong type. Unknown keys are ignored; a null "sha256" counts
  // as absent.
  static VizaModelResult<ModelManifest> decode(std::string_view json);
  // The manifest as JSON with the same keys, "sha256" left out when absent.
  nlohmann::json encode() const;

  friend bool operator==(const ModelManifest&, const ModelManifest&) = default;
};

// A manifest file path that stays inside the model's folder: relative, not empty, without "."
// or ".." parts. Any other path names no file of the model.
bool isModelRelativePath(std::string_view path);

}  // namespace mivora
