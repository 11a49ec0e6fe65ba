#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mivora {

// What a project folder says about itself, gathered by `ProjectCatalog::info`.
struct ProjectInfo {
  // At most 300 characters: manifest description, first prose line and cover image text,
  // joined by " · ".
  std::optional<std::string> description;
  // The documents read from the folder, joined by a line feed; empty when none was read.
  std::string documentation;
  // Lower-case unique package names from the folder's manifests, in order of discovery.
  std::vector<std::string> dependencies;
  // The first url of the folder's git configuration, without user name or password.
  std::optional<std::string> remote;
  // The owner part of `remote`.
  std::optional<std::string> organisation;
  // The folder's user tags.
  std::vector<std::string> tags;
  // The names of the folders between the home folder and the project folder, outermost first.
  std::vector<std::string> parentFolders;

  // Dependencies, remote, organisation, tags and parent folders joined by single spaces; the
  // description and documentation are not part of it.
  std::string metaText() const;

  friend bool operator==(const ProjectInfo&, const ProjectInfo&) = default;
};

}  // namespace mivora
