#pragma once

#include <string>
#include <vector>

namespace mivora {

class FolderLister;

struct IndexPolicy;

// Whether the mail stores of this computer can be read. The stores are ~/Maildir,
// ~/.local/share/evolution/mail/local, and Mail and ImapMail of every profile under
// ~/.thunderbird; folders the index policy excludes do not count.
struct MailAccess {
  enum class State {
    ready,                // at least one store can be listed (or its storage waits): `roots`
    needsFullDiskAccess,  // none can, and one was refused (EACCES or EPERM): `refusedFolder`
    notConfigured,        // no store exists, or none can be listed for another reason
  };

  State state = State::notConfigured;
  std::vector<std::string> roots;  // the readable stores, in the order above
  std::string refusedFolder;       // the first store (or profile folder) that was refused
  // The profiles folder, when its storage waits: its stores are not known now, not gone.
  std::vector<std::string> pendingFolders;

  // Lists the stores of `home` through `lister`. Any thread.
  static MailAccess check(const std::string& home, const IndexPolicy& policy,
                          FolderLister& lister);

  bool operator==(const MailAccess&) const = default;
};

}  // namespace mivora
