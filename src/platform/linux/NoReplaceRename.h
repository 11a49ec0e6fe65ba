#pragma once

#include <filesystem>

#include "platform/FileMover.h"

namespace mivora {

// Renames with renameat2(RENAME_NOREPLACE), so an entry that appears at `to` meanwhile is never
// replaced. Where the file system does not offer it, a regular file is moved by link() and
// unlink(), which refuse a taken name just the same; anything else then fails. Never falls
// back to a plain rename(). Any thread.
FileMover::Outcome renameWithoutReplacing(const std::filesystem::path& from,
                                          const std::filesystem::path& to);

}  // namespace mivora
