#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

// Where the messages of an mbox file lie: each begins with a line starting "From " at the
// start of the file or after a line feed, and runs to the next such line or the end of the
// file (so a truncated last message is still one). Bodies escape their own "From " lines as
// ">From ", which never begins a message.
struct MboxStretch {
  std::uint64_t offset = 0;  // of the "From " line
  std::uint64_t length = 0;

  friend bool operator==(const MboxStretch&, const MboxStretch&) = default;
};

// The messages of the regular file at `path`, read piece by piece through the door to the
// user's storage (never the whole file in memory); nothing when it cannot be read or does not
// begin with "From ", and `pending` (when given) set when it could not because its storage
// waits. `isCancelled`, when given, is asked between pieces and stops the scan with what was
// found.
std::optional<std::vector<MboxStretch>> scanMbox(const std::string& path,
                                                 const std::function<bool()>& isCancelled = {},
                                                 bool* pending = nullptr);

}  // namespace mivora
