// The package names a project folder declares in its manifests: one small reader per manifest
// kind, working on lines or tokens, no full YAML, TOML or build-script parser.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>

#include "core/runtime/Text.h"
#include "core/store/ManifestText.h"
#include "core/store/ProjectCatalog.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

// What ends a package name in a requirement: version operators, extras, markers, a space.
constexpr std::string_view kRequirementSeparators = "=<>~![; ";
constexpr std::array<std::string_view, 3> kPackageJsonSections = {"dependencies", "devDependencies",
                                                                  "peerDependencies"};

using Names = std::vector<std::string>;

std::optional<std::string> readManifest(const fs::path& root,
                                        const ProjectCatalog::Children& children,
                                        const std::string& name) {
  if (!children.contains(name)) return std::nullopt;
  return ManifestText::read(root / name);
}

std::optional<std::string> requirementName(std::string_view text) {
  const auto pieces = ManifestText::pieces(text, kRequirementSeparators);
  if (pieces.empty()) return std::nullopt;
  return std::string(pieces.front());
}

bool isComment(std::string_view trimmedLine) { return trimmedLine.starts_with('#'); }

bool isIndented(std::string_view line) {
  return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

// Member names in document order.
Names packageJsonNames(std::string_view text) {
  const auto document = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return {};
  Names names;
  for (const std::string_view section : kPackageJsonSections) {
    const auto found = document.find(std::string(section));
    if (found == document.end() || !found->is_object()) continue;
    for (const auto& [name, version] : found->items()) names.push_back(name);
  }
  return names;
}

Names requirementsNames(std::string_view text) {
  Names names;
  for (const std::string_view rawLine : ManifestText::lines(text, /*keepEmpty=*/false)) {
    const std::string_view line = ManifestText::trimmed(rawLine);
    if (line.empty() || isComment(line) || line.starts_with('-')) continue;
    if (auto name = requirementName(line)) names.push_back(std::move(*name));
  }
  return names;
}

// The last segment of a Go module path; a major-version suffix ("/v8") names no package, so
// the segment before it is taken.
std::optional<std::string> goModuleName(std::string_view module) {
  const auto segments = ManifestText::pieces(module, "/");
  if (segments.empty()) return std::nullopt;
  std::string_view last = segments.back();
  const bool majorVersion = last.size() >= 2 && last.front() == 'v' &&
                            std::all_of(last.begin() + 1, last.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
  if (majorVersion && segments.size() >= 2) last = segments[segments.size() - 2];
  return std::string(last);
}

// The modules of require statements, single-line or in a block.
Names goModNames(std::string_view text) {
  Names names;
  bool inRequireBlock = false;
  for (const std::string_view rawLine : ManifestText::lines(text, /*keepEmpty=*/false)) {
    const auto words = ManifestText::pieces(ManifestText::trimmed(rawLine), " \t");
    if (words.empty() || words.front().starts_with("//")) continue;
    std::optional<std::string_view> module;
    if (inRequireBlock) {
      if (words.front() == ")") {
        inRequireBlock = false;
      } else if (words.size() >= 2) {
        module = words.front();
      }
    } else if (words.front() == "require(" ||
               (words.front() == "require" && words.size() >= 2 && words[1] == "(")) {
      inRequireBlock = true;
    } else if (words.front() == "require" && words.size() >= 3) {
      module = words[1];
    }
    if (!module) continue;
    if (auto name = goModuleName(*module)) names.push_back(std::move(*name));
  }
  return names;
}

// The last path segment of each quoted "url:" string, without a ".git" ending.
Names swiftPackageNames(std::string_view text) {
  constexpr std::string_view kUrlLabel = "url:";
  Names names;
  for (std::size_t label = text.find(kUrlLabel); label != std::string_view::npos;
       label = text.find(kUrlLabel, label + kUrlLabel.size())) {
    const std::size_t open = text.find_first_not_of(" \t", label + kUrlLabel.size());
    if (open == std::string_view::npos || text[open] != '"') continue;
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos) break;
    const auto segments = ManifestText::pieces(text.substr(open + 1, close - open - 1), "/");
    if (segments.empty()) continue;
    std::string_view name = segments.back();
    if (name.ends_with(".git")) name.remove_suffix(4);
    names.emplace_back(name);
  }
  return names;
}

// The artifact of the first group:artifact coordinate after each "implementation".
Names gradleNames(std::string_view text) {
  Names names;
  const auto pieces = ManifestText::piecesAt(text, "implementation");
  const std::size_t first = text.starts_with("implementation") ? 0 : 1;
  for (std::size_t i = first; i < pieces.size(); ++i) {
    const auto parts = ManifestText::pieces(pieces[i], "\"'()");
    const auto coordinate = std::ranges::find_if(
        parts, [](std::string_view part) { return part.find(':') != std::string_view::npos; });
    if (coordinate == parts.end()) continue;
    const auto fields = ManifestText::pieces(*coordinate, ":");
    if (fields.size() >= 2) names.emplace_back(fields[1]);
  }
  return names;
}

std::optional<std::string> gradleText(const fs::path& root,
                                      const ProjectCatalog::Children& children) {
  if (auto text = readManifest(root, children, "build.gradle")) return text;
  return readManifest(root, children, "build.gradle.kts");
}

// Lower-cased, empty names dropped, each name once at its first place.
Names uniqueLowercased(const Names& names) {
  Names unique;
  for (const std::string& name : names) {
    std::string lower = text::lowercased(name);
    if (lower.empty() || std::ranges::find(unique, lower) != unique.end()) continue;
    unique.push_back(std::move(lower));
  }
  return unique;
}

void append(Names& names, Names&& more) {
  names.insert(names.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
}

// The end of a TOML key: the text before "=" without spaces and quotes.
std::string_view tomlKey(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  return ManifestText::trimmedOf(line.substr(0, equals), " \t\"'");
}

// Collects the quoted strings of a TOML array that starts at `open` ("["), until its "]".
// Quotes of either kind, "]" inside a string, and comments are understood.
std::vector<std::string_view> tomlArrayStrings(std::string_view text, std::size_t open) {
  std::vector<std::string_view> strings;
  for (std::size_t at = open + 1; at < text.size(); ++at) {
    const char c = text[at];
    if (c == ']') break;
    if (c == '#') {
      at = std::min(text.find('\n', at), text.size());
      continue;
    }
    if (c != '"' && c != '\'') continue;
    std::size_t end = at + 1;
    while (end < text.size() && text[end] != c) end += (c == '"' && text[end] == '\\') ? 2 : 1;
    if (end >= text.size()) break;
    strings.push_back(text.substr(at + 1, end - at - 1));
    at = end;
  }
  return strings;
}

}  // namespace

std::vector<std::string> ProjectCatalog::dependencies(const fs::path& root,
                                                      const Children& children) {
  Names names;
  if (const auto text = readManifest(root, children, "package.json")) {
    append(names, packageJsonNames(*text));
  }
  if (const auto text = readManifest(root, children, "pubspec.yaml")) {
    append(names, yamlSectionKeys(*text, {"dependencies", "dev_dependencies"}));
  }
  if (const auto text = readManifest(root, children, "requirements.txt")) {
    append(names, requirementsNames(*text));
  }
  if (const auto text = readManifest(root, children, "pyproject.toml")) {
    append(names, quotedNames(*text, "dependencies"));
  }
  if (const auto text = readManifest(root, children, "Cargo.toml")) {
    append(names, tomlSectionKeys(*text, "dependencies"));
  }
  if (const auto text = readManifest(root, children, "go.mod")) append(names, goModNames(*text));
  if (const auto text = readManifest(root, children, "Package.swift")) {
    append(names, swiftPackageNames(*text));
  }
  if (const auto text = gradleText(root, children)) append(names, gradleNames(*text));
  return uniqueLowercased(names);
}

// Blank and comment lines neither open nor close a section, and a comment gives no key.
std::vector<std::string> ProjectCatalog::yamlSectionKeys(std::string_view text,
                                                         const std::set<std::string>& sections) {
  Names keys;
  bool inSection = false;
  for (const std::string_view line : ManifestText::lines(text, /*keepEmpty=*/true)) {
    const std::string_view content = ManifestText::trimmed(line);
    if (content.empty() || isComment(content)) continue;
    if (!isIndented(line)) {
      inSection = sections.contains(ManifestText::removingAll(content, {":"}));
      continue;
    }
    const bool twoSpaces =
        line.starts_with("  ") && line.size() > 2 && line[2] != ' ' && line[2] != '\t';
    if (!inSection || !twoSpaces) continue;
    const auto pieces = ManifestText::pieces(content, ":");
    if (!pieces.empty()) keys.emplace_back(pieces.front());
  }
  return keys;
}

// Keys of "[section]", and the names of its dotted sub-tables ("[section.name]").
std::vector<std::string> ProjectCatalog::tomlSectionKeys(std::string_view text,
                                                         std::string_view section) {
  const std::string header = "[" + std::string(section) + "]";
  const std::string subTablePrefix = "[" + std::string(section) + ".";
  Names keys;
  bool inTable = false;
  for (const std::string_view rawLine : ManifestText::lines(text, /*keepEmpty=*/false)) {
    const std::string_view line = ManifestText::trimmed(rawLine);
    if (line.starts_with('[')) {
      inTable = line == header;
      if (line.starts_with(subTablePrefix) && line.ends_with(']')) {
        const std::string_view name =
            line.substr(subTablePrefix.size(), line.size() - subTablePrefix.size() - 1);
        if (!name.empty()) keys.emplace_back(ManifestText::trimmedOf(name, "\"'"));
      }
      continue;
    }
    if (!inTable || isComment(line)) continue;
    const std::string_view key = tomlKey(line);
    if (!key.empty()) keys.emplace_back(key);
  }
  return keys;
}

// The entries of the list assigned to the key `marker` ("dependencies = [ … ]"), each cut to
// its package name.
std::vector<std::string> ProjectCatalog::quotedNames(std::string_view text,
                                                     std::string_view marker) {
  Names names;
  for (const std::string_view rawLine : ManifestText::lines(text, /*keepEmpty=*/true)) {
    const std::string_view line = ManifestText::trimmed(rawLine);
    if (!line.starts_with(marker) || tomlKey(line) != marker) continue;
    const auto lineStart = static_cast<std::size_t>(rawLine.data() - text.data());
    const std::size_t open = text.find_first_not_of(" \t", lineStart + rawLine.find('=') + 1);
    if (open == std::string_view::npos || text[open] != '[') return names;
    for (const std::string_view entry : tomlArrayStrings(text, open)) {
      if (auto name = requirementName(entry)) names.push_back(std::move(*name));
    }
    return names;
  }
  return names;
}

}  // namespace mivora
