#include <gtest/gtest.h>

#include <cerrno>

#include "core/intelligence/mail/MailAccess.h"
#include "core/model/IndexPolicy.h"
#include "intelligence/mail/MailStoreFixture.h"

namespace mivora {
namespace {

using namespace mailtest;
using State = MailAccess::State;

TEST(MailAccess, noStoreIsNotConfigured) {
  const TemporaryHome home;
  fs::create_directories(home.path() / ".thunderbird/t.default");  // a profile without mail
  UserStorageFolderLister lister;
  EXPECT_EQ(MailAccess::check(home.path().string(), IndexPolicy::defaultPolicy(), lister),
            MailAccess{});
}

TEST(MailAccess, listsTheStoresThatCanBeRead) {
  const TemporaryHome home;
  makeMaildir(home.path() / "Maildir");
  fs::create_directories(home.path() / ".local/share/evolution/mail/local");
  fs::create_directories(home.path() / ".thunderbird/b.other/ImapMail");
  fs::create_directories(home.path() / ".thunderbird/a.default/Mail/Local Folders");
  fs::create_symlink(home.path() / "Maildir", home.path() / ".thunderbird/a.default/ImapMail");
  UserStorageFolderLister lister;
  const MailAccess access =
      MailAccess::check(home.path().string(), IndexPolicy::defaultPolicy(), lister);
  EXPECT_EQ(access.state, State::ready);
  EXPECT_EQ(access.roots, (std::vector<std::string>{home / "Maildir",
                                                    home / ".local/share/evolution/mail/local",
                                                    home / ".thunderbird/a.default/Mail",
                                                    home / ".thunderbird/b.other/ImapMail"}));
}

TEST(MailAccess, aRefusedStoreNeedsAccessAndNamesIt) {
  const TemporaryHome home;
  makeMaildir(home.path() / "Maildir");
  for (const int error : {EACCES, EPERM}) {
    RefusingFolderLister lister(std::set<std::string>{home / "Maildir"}, error);
    const MailAccess access =
        MailAccess::check(home.path().string(), IndexPolicy::defaultPolicy(), lister);
    EXPECT_EQ(access.state, State::needsFullDiskAccess);
    EXPECT_EQ(access.refusedFolder, home / "Maildir");
    EXPECT_TRUE(access.roots.empty());
  }
}

TEST(MailAccess, oneReadableStoreIsEnoughAndOtherFailuresAreNoRefusal) {
  const TemporaryHome home;
  makeMaildir(home.path() / "Maildir");
  fs::create_directories(home.path() / ".thunderbird/p/Mail");
  RefusingFolderLister oneRefused(std::set<std::string>{home / "Maildir"});
  EXPECT_EQ(MailAccess::check(home.path().string(), IndexPolicy::defaultPolicy(), oneRefused).roots,
            std::vector<std::string>{home / ".thunderbird/p/Mail"});
  RefusingFolderLister bothFailing(
      std::set<std::string>{home / "Maildir", home / ".thunderbird/p/Mail"}, EIO);
  EXPECT_EQ(
      MailAccess::check(home.path().string(), IndexPolicy::defaultPolicy(), bothFailing).state,
      State::notConfigured);
}

TEST(MailAccess, anExcludedStoreDoesNotCount) {
  const TemporaryHome home;
  makeMaildir(home.path() / "Maildir");
  const IndexPolicy policy({home / "Maildir"}, {}, {});
  UserStorageFolderLister lister;
  EXPECT_EQ(MailAccess::check(home.path().string(), policy, lister).state, State::notConfigured);
}

}  // namespace
}  // namespace mivora
