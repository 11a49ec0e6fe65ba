#include "core/model/IndexPolicy.h"

#include <fnmatch.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

#include "core/model/ResolvedPathComponents.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Text.h"
#include "platform/Paths.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

// The longest of the default excluded extensions; longer extensions skip the case mapping.
constexpr std::size_t kLongestExcludedExtension = 13;

void stripTrailingSlashes(std::string& path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
}

std::string expandTilde(std::string_view path) {
  if (path == "~" || path.starts_with("~/")) {
    std::string expanded = paths::home().string();
    expanded.append(path.substr(1));
    return expanded;
  }
  return std::string(path);
}

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) pieces.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return pieces;
}

// Collapses repeated "/", drops "." components and, in absolute paths, resolves ".." against
// the components before it, all without asking the file system. ".." stays in relative paths,
// where there is nothing to resolve it against.
std::string standardize(std::string_view path) {
  if (path.empty()) return {};
  const bool absolute = path.front() == '/';
  std::vector<std::string_view> kept;
  for (std::string_view piece : components(path)) {
    if (piece == ".") continue;
    if (piece == ".." && absolute) {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(piece);
  }
  if (kept.empty()) return absolute ? "/" : ".";
  std::string result;
  result.reserve(path.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (absolute || i > 0) result.push_back('/');
    result.append(kept[i]);
  }
  return result;
}

std::atomic<std::uint64_t> resolvedComponents = 0;

// The canonical path with symbolic links resolved, or nothing when it cannot be resolved or
// its storage waits (the path is then judged as written). Relative paths are left alone: their
// target would depend on the working directory.
std::optional<std::string> canonicalPath(const std::string& path) {
  if (!path.starts_with('/')) return std::nullopt;
  resolvedComponents += static_cast<std::uint64_t>(std::ranges::count(path, '/'));
  std::optional<std::string> canonical = UserStorage::shared()->canonical(path).value;
  if (canonical) stripTrailingSlashes(*canonical);
  return canonical;
}

bool hasExcludedExtension(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot + 1);
  if (extension.empty() || extension.size() > kLongestExcludedExtension) return false;
  return IndexPolicy::defaultExcludedExtensions().contains(text::lowercased(extension));
}

}  // namespace

IndexPolicy::IndexPolicy(const std::vector<std::string>& excludedFolders,
                         std::vector<Url> extraRoots,
                         const std::vector<std::string>& sensitivePatterns)
    : extraRoots(std::move(extraRoots)) {
  for (const std::string& folder : excludedFolders) {
    for (std::string& form : pathForms(folder)) {
      if (form.empty() ||
          std::ranges::find(this->excludedFolders, form) != this->excludedFolders.end()) {
        continue;
      }
      this->excludedFolders.push_back(std::move(form));
    }
  }
  for (const std::string& pattern : sensitivePatterns) {
    if (!pattern.empty()) this->sensitivePatterns.push_back(text::lowercased(pattern));
  }
}

IndexPolicy IndexPolicy::fromSettings(const UserSettings& settings) {
  std::vector<Url> extraRoots;
  for (const std::string& folder : settings.indexExtraFolders()) {
    // A blank or relative entry names no folder of its own; turning it into a root would
    // crawl whatever the working directory happens to be.
    const std::string path = normalize(folder);
    if (path.starts_with('/')) extraRoots.push_back(Url::fromFilePath(path));
  }
  return IndexPolicy(settings.indexExcludedFolders(), std::move(extraRoots),
                     settings.indexSensitivePatterns());
}

const IndexPolicy& IndexPolicy::defaultPolicy() {
  static const IndexPolicy policy({}, {}, defaultSensitivePatterns());
  return policy;
}

const std::vector<std::string>& IndexPolicy::defaultSensitivePatterns() {
  static const std::vector<std::string> patterns = {
      ".env",       ".env.*",     "*.pem",        "*.key",         "*.p12",     "*.pfx",
      "*.keystore", "*.jks",      "id_rsa*",      "id_ed25519*",   "id_ecdsa*", "*.kdbx",
      "*.ovpn",     ".npmrc",     ".netrc",       "*credentials*", "*secrets*", "*.secret",
      "*password*", "*passwd*",   "*credential*", "*secret*",      "*.env",     ".pgpass",
      "*.gpg"};
  return patterns;
}

const std::unordered_set<std::string>& IndexPolicy::defaultExcludedFolderNames() {
  // Pictures and Music are crawled: their libraries' databases, thumbnails and caches sit in
  // hidden folders, which are never entered. A Maildir's messages are the mail source's to
  // answer (Evolution's and Thunderbird's stores are hidden folders already).
  static const std::unordered_set<std::string> names = {
      "Library", "Movies", ".Trash", "node_modules", ".git",    ".venv",  "venv",  "build",
      "dist",    ".build", "Pods",   "flutter",      "target",  "vendor", ".cache", "Maildir"};
  return names;
}

const std::unordered_set<std::string>& IndexPolicy::defaultExcludedExtensions() {
  static const std::unordered_set<std::string> extensions = {"photoslibrary", "photolibrary",
                                                             "musiclibrary", "tvlibrary"};
  return extensions;
}

std::string IndexPolicy::normalize(std::string_view path) {
  std::string normalized = standardize(expandTilde(path));
  stripTrailingSlashes(normalized);
  return normalized;
}

std::vector<std::string> IndexPolicy::pathForms(std::string_view path) {
  std::string normalized = normalize(path);
  std::optional<std::string> canonical = canonicalPath(normalized);
  if (!canonical || *canonical == normalized) return {std::move(normalized)};
  return {std::move(normalized), std::move(*canonical)};
}

std::uint64_t resolvedPathComponents() { return resolvedComponents; }

bool IndexPolicy::isExcluded(std::string_view path) const {
  for (const std::string& folder : excludedFolders) {
    if (!path.starts_with(folder)) continue;
    // The root folder already ends in its separator: it holds every absolute path.
    if (path.size() == folder.size() || path[folder.size()] == '/' || folder == "/") return true;
  }
  return hasExcludedExtension(path);
}

bool IndexPolicy::excludesAnyFormOf(std::string_view path) const {
  if (isExcluded(path)) return true;
  return std::ranges::any_of(pathForms(path),
                             [this](const std::string& form) { return isExcluded(form); });
}

bool IndexPolicy::hidesContent(std::string_view fileName) const {
  if (sensitivePatterns.empty()) return false;
  const std::string name = text::lowercased(fileName);
  return std::ranges::any_of(sensitivePatterns, [&name](const std::string& pattern) {
    return fnmatch(pattern.c_str(), name.c_str(), /*flags=*/0) == 0;
  });
}

}  // namespace mivora
