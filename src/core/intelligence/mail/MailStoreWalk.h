#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/Date.h"

namespace mivora {

class FolderLister;

struct IndexPolicy;

// One message found in a mail store, before its headers are read.
struct MailFileItem {
  std::string path;
  std::optional<std::uint64_t> mboxOffset;  // of its "From " line, in an mbox
  std::uint64_t mboxLength = 0;
  Date modified = kDistantPast;  // of its file

  friend bool operator==(const MailFileItem&, const MailFileItem&) = default;
};

// The messages below the store folders `roots`, the most recently modified first (in an mbox,
// later messages before earlier ones). A folder holding cur, new and tmp is a Maildir: the
// regular files of cur/ and new/ are its messages, tmp/ is never read, and its other
// subfolders (Maildir++ folders begin with ".") are walked as well. Elsewhere a regular file
// that begins with "From " is an mbox. Symbolic links, folders that cannot be listed and
// folders the policy excludes are passed over. Folders are listed through `lister`, files read
// through the door to the user's storage; `pending`, when given, gets the folders and files
// passed over because their storage waits. Nothing when `isCancelled` answers true.
std::optional<std::vector<MailFileItem>> findMailFiles(FolderLister& lister,
                                                       const std::vector<std::string>& roots,
                                                       const IndexPolicy& policy,
                                                       const std::function<bool()>& isCancelled,
                                                       std::vector<std::string>* pending = nullptr);

}  // namespace mivora
