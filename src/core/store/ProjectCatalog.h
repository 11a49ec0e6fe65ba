#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/IndexPolicy.h"
#include "core/store/ProjectInfo.h"

namespace mivora {

class FolderTags;

// Gathers what a project folder says about itself: description, documentation, package
// dependencies, git remote and organisation, user tags and the folders above it. No state and
// no cache: every call reads the folder afresh, and no call fails. Any thread, concurrently.
//
// Every file is read with the safe reader (no symbolic links, regular files only, bounded), and
// documents whose names the policy marks as sensitive are never read.
class ProjectCatalog {
 public:
  using Children = std::set<std::string>;

  // `tags` reads the folder's tags.
  static ProjectInfo info(const std::filesystem::path& root, const std::filesystem::path& home,
                          const IndexPolicy& policy, FolderTags& tags);

  // The first non-empty description of package.json, pubspec.yaml, Cargo.toml or
  // pyproject.toml among the children.
  static std::optional<std::string> manifestDescription(const std::filesystem::path& root,
                                                        const Children& children);
  // The manifest description (unless boilerplate), the first prose line and the first cover
  // image text, without repeats, joined by " · " and cut to 300 characters.
  static std::optional<std::string> describe(const std::optional<std::string>& manifest,
                                             const std::vector<std::string>& docs);
  static std::optional<std::string> firstProseLine(const std::vector<std::string>& docs);
  static std::optional<std::string> coverAltText(std::string_view doc);
  // Whether the text begins with one of the project-markers lexicon's boilerplate descriptions.
  static bool isBoilerplate(std::string_view text);

  // The first url of ".git/config", with any user name and password removed.
  static std::optional<std::string> gitRemote(const std::filesystem::path& root);
  static std::optional<std::string> organisation(std::string_view remote);
  // "https://user:secret@host/o/r" → "https://host/o/r"; a remote without credentials unchanged.
  static std::string withoutCredentials(std::string_view remote);

  // The package names the folder's manifests declare: lower-case, unique, in order of discovery.
  static std::vector<std::string> dependencies(const std::filesystem::path& root,
                                               const Children& children);
  // The two-space-indented keys of the named top-level YAML sections, in file order.
  static std::vector<std::string> yamlSectionKeys(std::string_view text,
                                                  const std::set<std::string>& sections);
  // The keys of the TOML table "[section]", in file order.
  static std::vector<std::string> tomlSectionKeys(std::string_view text, std::string_view section);
  // The names of the quoted entries of the first list after the marker.
  static std::vector<std::string> quotedNames(std::string_view text, std::string_view marker);
};

}  // namespace mivora
