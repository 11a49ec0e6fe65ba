#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/model/Url.h"

namespace mivora {

class UserSettings;

// Which paths may be indexed, captured or shown, and which files may be found by name but
// never have their contents read. An immutable value, rebuilt from the settings before each
// crawl, search or capture.
struct IndexPolicy {
  IndexPolicy(const std::vector<std::string>& excludedFolders, std::vector<Url> extraRoots,
              const std::vector<std::string>& sensitivePatterns);

  static IndexPolicy fromSettings(const UserSettings& settings);
  // No excluded folders, no extra roots, the default sensitive patterns.
  static const IndexPolicy& defaultPolicy();

  static const std::vector<std::string>& defaultSensitivePatterns();
  static const std::unordered_set<std::string>& defaultExcludedFolderNames();
  static const std::unordered_set<std::string>& defaultExcludedExtensions();

  // "~" expanded, the path standardised, trailing "/" removed (a lone "/" stays).
  static std::string normalize(std::string_view path);
  // The normalised path, then its canonical form when that differs and can be resolved.
  static std::vector<std::string> pathForms(std::string_view path);

  // Tests the path exactly as passed. Most callers want `excludesAnyFormOf`.
  bool isExcluded(std::string_view path) const;
  // True when the path as written, or any of its forms, is excluded, so "~", "//" and ".." cannot get round it.
  bool excludesAnyFormOf(std::string_view path) const;
  bool hidesContent(std::string_view fileName) const;

  std::vector<std::string> excludedFolders;
  std::vector<Url> extraRoots;
  std::vector<std::string> sensitivePatterns;

  friend bool operator==(const IndexPolicy&, const IndexPolicy&) = default;
};

}  // namespace mivora
