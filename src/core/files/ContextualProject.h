#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/files/FileCandidates.h"
#include "core/model/IndexPolicy.h"
#include "core/model/SearchCandidate.h"

// The project folder that holds a file or folder, for contextual search and recent items.
namespace mivora::ContextualProject {

// The start folder and at most seven ancestors are examined.
inline constexpr std::size_t kWalkLevels = 8;

// The project folder's candidate; nothing when the path or the project folder is excluded by
// `policy` (in any of its forms), when no project folder lies within the walk, or when the
// folder is gone. The folder's result is read through `readers`. Blocking file-system tests;
// any thread.
std::optional<SearchCandidate> contextualProject(std::string_view path, const IndexPolicy& policy,
                                                 const FileCandidates::DiskReaders& readers);

// The nearest folder holding ".git" on the way up from the location (itself when a folder, else
// its parent), else the outermost folder passing the project-marker test; never the home
// folder or "/". `scanDirectoryContents` is handed to the marker test.
std::optional<std::filesystem::path> findProjectRoot(const std::filesystem::path& location,
                                                     bool scanDirectoryContents);

}  // namespace mivora::ContextualProject
