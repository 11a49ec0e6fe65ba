#pragma once

#include <filesystem>
#include <system_error>

namespace mivora {

// Creates `folder` and each missing folder above it with mode 0700, so only the owner may
// enter; folders that exist already are left as they are. Returns the error when `folder`
// is not a folder afterwards, else an empty error. An empty path names the current folder.
std::error_code createPrivateFolder(const std::filesystem::path& folder);

// `folder` itself (never a link to one) is a folder owned by this user that nobody else may
// enter: mode 0700, tightened to it when it was looser. False for anything else.
bool isOwnPrivateFolder(const std::filesystem::path& folder);

}  // namespace mivora
