#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/MivoraResources.h"

namespace mivora {

// Decides whether a folder is the root of a software project, and finds the project root above
// a file. The rules come from "lexicon/project-markers.json" of the resource bundle, with a
// built-in fallback that knows only ".git". Any thread.
class ProjectRoots {
 public:
  struct Lexicon {
    // Names of files or folders whose presence makes a folder a project root, in test order.
    std::vector<std::string> markers;
    // Name endings; with contents scanned, a folder holding an entry ending so is a root.
    std::vector<std::string> bundleSuffixes;
    // Lower-case subfolder names; with contents scanned, such a subfolder holding a marker
    // makes its parent a root.
    std::vector<std::string> componentSubdirectories;
    // Lower-case folder names that are never a project root.
    std::vector<std::string> platformSubdirectories;
    // Lower-case prefixes of template descriptions, read by the project catalog.
    std::optional<std::vector<std::string>> boilerplateDescriptions;

    friend bool operator==(const Lexicon&, const Lexicon&) = default;
  };

  // Markers [".git"], the other lists empty, no boilerplate descriptions.
  static Lexicon builtInLexicon();
  // The lexicon in the JSON text, or nothing when a required list is missing or any list has
  // the wrong shape.
  static std::optional<Lexicon> lexiconFromJson(std::string_view json);
  // The bundle's "lexicon/project-markers.json", or the built-in lexicon.
  static Lexicon loadLexicon(const MivoraResources::Bundle& bundle);

  // The program's lexicon, loaded at the first use and kept for the life of the process.
  static const Lexicon& lexicon();
  // Tests only: makes `lexicon()` answer with the given lexicon (nothing: the bundle's again).
  // Not to be called while another thread reads the lexicon.
  static void setLexicon(std::optional<Lexicon> lexicon);

  static bool isProjectRoot(const std::filesystem::path& folder, bool scanContents);

  // The project root containing `location`: walks upwards from the location (when it is a
  // folder) or its parent, at most `maxLevels` folders, never examining the home folder or "/".
  // A folder holding ".git" wins at once; otherwise the outermost folder that is a project root.
  static std::optional<std::filesystem::path> root(const std::filesystem::path& location,
                                                   bool scanContents, std::size_t maxLevels);

  // The path of the project root above a file or folder, remembered for the folder where the
  // walk starts (the path itself when it is a folder, else its parent). Walks as `root` does,
  // without scanning contents, at most 8 folders. Answers, "no root" included, are never
  // refreshed; the whole cache is dropped once it outgrows its bound. Any thread.
  static std::optional<std::string> cachedRootPath(std::string_view path);
  // Tests only: forgets every cached answer.
  static void forgetCachedRoots();
};

}  // namespace mivora
