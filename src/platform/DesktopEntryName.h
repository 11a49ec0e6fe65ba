#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mivora {

// The name a desktop entry (a ".desktop" file) gives its application: its Name= as written,
// untranslated, the name the application catalogue lists it under. Nothing when the file
// cannot be read, is not a plausible entry (over 1 MiB) or names nothing. Any thread; reads
// the file.
std::optional<std::string> desktopEntryName(const std::filesystem::path& desktopEntry);

}  // namespace mivora
