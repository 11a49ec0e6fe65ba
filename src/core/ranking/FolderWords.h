#pragma once

#include <string>
#include <string_view>

namespace mivora {

// The text with every whole-word occurrence of "folder", "folders", "directory",
// "directories" and "dir" removed, in that order, ignoring case (Unicode word boundaries).
// Nothing else changes: spaces around a removed word stay.
std::string removingFolderWords(std::string_view text);

}  // namespace mivora
