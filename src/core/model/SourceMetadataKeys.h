#pragma once

#include <string_view>

// Metadata keys that a few sources write for ranking and the views to read; part of the
// vocabulary of `MetadataKey.h`, kept apart because few files need them.
namespace mivora::MetadataKey {

inline constexpr std::string_view webSearch = "webSearch";  // flag: opens a public web search
inline constexpr std::string_view isRunning = "isRunning";  // flag, also "false": applications
// integer: the window system's id of an open window no desktop entry describes
inline constexpr std::string_view desktopWindowId = "desktopWindowId";

}  // namespace mivora::MetadataKey
