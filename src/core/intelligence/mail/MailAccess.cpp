#include "core/intelligence/mail/MailAccess.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/model/IndexPolicy.h"
#include "platform/FolderLister.h"

namespace mivora {
namespace {

// Where the mail programs of this platform keep local mail, below the home folder.
constexpr const char* kMaildir = "Maildir";
constexpr const char* kEvolutionLocal = ".local/share/evolution/mail/local";
constexpr const char* kThunderbird = ".thunderbird";
constexpr std::array<const char*, 2> kThunderbirdStores = {"Mail", "ImapMail"};

bool isRefusal(int error) { return error == EACCES || error == EPERM; }

std::string joinedPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Every place a store may be, in a fixed order; the profiles of Thunderbird sorted by name.
// A refused listing of the profiles folder is noted in `refused`, one whose storage waits in
// `pending`.
std::vector<std::string> candidateStores(const std::string& home, FolderLister& lister,
                                         std::string& refused, std::vector<std::string>& pending) {
  std::vector<std::string> stores = {joinedPath(home, kMaildir), joinedPath(home, kEvolutionLocal)};
  const std::string profilesFolder = joinedPath(home, kThunderbird);
  FolderLister::Listing profiles = lister.list(profilesFolder);
  if (isRefusal(profiles.error)) refused = profilesFolder;
  if (profiles.pending) pending.push_back(profilesFolder);
  std::ranges::sort(profiles.entries, {}, &FolderLister::Entry::name);
  for (const FolderLister::Entry& profile : profiles.entries) {
    if (profile.kind != FolderLister::Kind::folder) continue;
    for (const char* store : kThunderbirdStores) {
      stores.push_back(joinedPath(joinedPath(profilesFolder, profile.name), store));
    }
  }
  return stores;
}

}  // namespace

MailAccess MailAccess::check(const std::string& home, const IndexPolicy& policy,
                             FolderLister& lister) {
  std::string refused;
  MailAccess access;
  for (const std::string& store : candidateStores(home, lister, refused, access.pendingFolders)) {
    if (policy.excludesAnyFormOf(store)) continue;
    const FolderLister::Listing listing = lister.list(store);
    const int error = listing.error;
    // A store whose storage waits is not known gone: the build keeps what it had of it.
    if (error == 0 || listing.pending) {
      access.roots.push_back(store);
    } else if (isRefusal(error) && refused.empty()) {
      refused = store;
    }
  }
  if (!access.roots.empty()) {
    access.state = State::ready;
  } else if (!refused.empty()) {
    access.state = State::needsFullDiskAccess;
    access.refusedFolder = refused;
  }
  return access;
}

}  // namespace mivora
