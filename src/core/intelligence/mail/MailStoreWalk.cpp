#include "core/intelligence/mail/MailStoreWalk.h"

#include <algorithm>
#include <array>
#include <ranges>

#include "core/intelligence/mail/MboxScanner.h"
#include "core/model/IndexPolicy.h"
#include "platform/FolderLister.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

constexpr std::array<std::string_view, 2> kMessageFolders = {"cur", "new"};
constexpr std::string_view kDeliveryFolder = "tmp";  // half-delivered messages
// Shorter than "From " plus a line feed: no mbox.
constexpr std::uint64_t kSmallestMbox = 6;
constexpr std::string_view kMboxStart = "From ";

using Kind = FolderLister::Kind;

std::string childPath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

bool holdsFolder(const std::vector<FolderLister::Entry>& entries, std::string_view name) {
  return std::ranges::any_of(entries, [name](const FolderLister::Entry& entry) {
    return entry.kind == Kind::folder && entry.name == name;
  });
}

bool isMaildir(const std::vector<FolderLister::Entry>& entries) {
  return holdsFolder(entries, "cur") && holdsFolder(entries, "new") &&
         holdsFolder(entries, kDeliveryFolder);
}

class Walker {
 public:
  Walker(FolderLister& lister, const IndexPolicy& policy,
         const std::function<bool()>& isCancelled)
      : policy_(policy), isCancelled_(isCancelled), lister_(lister) {}

  // False when cancelled.
  bool walk(const std::string& folder) {
    if (isCancelled_ && isCancelled_()) return false;
    if (policy_.excludesAnyFormOf(folder)) return true;
    const FolderLister::Listing listing = lister_.list(folder);
    if (listing.pending) pending_.push_back(folder);
    if (listing.error != 0) return true;
    const bool maildir = isMaildir(listing.entries);
    for (const FolderLister::Entry& entry : listing.entries) {
      if (entry.kind == Kind::regularFile) {
        addMbox(childPath(folder, entry.name), entry);
      } else if (entry.kind == Kind::folder) {
        if (!walkFolderEntry(folder, entry, maildir)) return false;
      }
    }
    return true;
  }

  std::vector<MailFileItem> take() { return std::move(items_); }
  // The folders and files not read because their storage waits.
  std::vector<std::string> takePending() { return std::move(pending_); }

 private:
  bool walkFolderEntry(const std::string& folder, const FolderLister::Entry& entry, bool maildir) {
    const std::string path = childPath(folder, entry.name);
    if (!maildir) return walk(path);
    if (entry.name == kDeliveryFolder) return true;
    if (std::ranges::find(kMessageFolders, entry.name) == kMessageFolders.end()) return walk(path);
    if (isCancelled_ && isCancelled_()) return false;
    addMaildirMessages(path);
    return true;
  }

  void addMaildirMessages(const std::string& folder) {
    if (policy_.excludesAnyFormOf(folder)) return;
    const FolderLister::Listing listing = lister_.list(folder);
    if (listing.pending) pending_.push_back(folder);
    for (const FolderLister::Entry& entry : listing.entries) {
      if (entry.kind != Kind::regularFile) continue;
      items_.push_back({.path = childPath(folder, entry.name),
                        .modified = entry.modified.value_or(kDistantPast)});
    }
  }

  void addMbox(const std::string& path, const FolderLister::Entry& entry) {
    if (entry.size < kSmallestMbox) return;
    // Most files beside the mboxes (summaries, indexes) are told apart by their first bytes.
    const UserStorage::Answer<std::string> start =
        UserStorage::shared()->read(path, kMboxStart.size());
    bool pending = start.pending();
    const std::optional<std::vector<MboxStretch>> stretches =
        start.value && *start.value == kMboxStart ? scanMbox(path, isCancelled_, &pending)
                                                  : std::nullopt;
    if (pending) pending_.push_back(path);
    if (!stretches) return;
    // Later messages count as newer: they go first among the file's equal times.
    for (const MboxStretch& stretch : std::views::reverse(*stretches)) {
      items_.push_back({.path = path,
                        .mboxOffset = stretch.offset,
                        .mboxLength = stretch.length,
                        .modified = entry.modified.value_or(kDistantPast)});
    }
  }

  const IndexPolicy& policy_;
  const std::function<bool()>& isCancelled_;
  FolderLister& lister_;
  std::vector<MailFileItem> items_;
  std::vector<std::string> pending_;
};

}  // namespace

std::optional<std::vector<MailFileItem>> findMailFiles(FolderLister& lister,
                                                       const std::vector<std::string>& roots,
                                                       const IndexPolicy& policy,
                                                       const std::function<bool()>& isCancelled,
                                                       std::vector<std::string>* pending) {
  Walker walker(lister, policy, isCancelled);
  for (const std::string& root : roots) {
    if (!walker.walk(root)) return std::nullopt;
  }
  if (pending != nullptr) *pending = walker.takePending();
  std::vector<MailFileItem> items = walker.take();
  std::ranges::stable_sort(items, std::ranges::greater{}, &MailFileItem::modified);
  return items;
}

}  // namespace mivora
