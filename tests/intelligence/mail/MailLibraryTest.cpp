#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>

#include "core/intelligence/mail/MailLibrary.h"
#include "intelligence/mail/MailStoreFixture.h"
#include "platform/Eventually.h"
#include "platform/HungStorage.h"
#include "platform/StorageJudge.h"
#include "platform/linux/JudgedUserStorage.h"

namespace mivora {
namespace {

using namespace mailtest;

MailMessage messageFrom(std::string name) {
  MailMessage message;
  message.from = {{std::move(name), "someone@x.org"}};
  message.date = Date(std::chrono::hours(1));
  return message;
}

// A builder that waits until the test lets it finish, and counts its builds.
struct GatedBuilder {
  std::atomic<int> builds{0};
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();

  MailLibrary::Builder function() {
    return [this](const std::vector<std::string>&, const IndexPolicy&) {
      ++builds;
      opened.wait();
      return std::make_shared<const MailIndex>(
          std::vector<MailMessage>{messageFrom("Anna Maria"), messageFrom("Anna Maria")});
    };
  }
};

// Mail delivered while an index is being built is in the next one: requests made during a
// build are gathered into one more build after it.
TEST(MailLibrary, rebuildsAskedForDuringABuildRunOneMoreBuildAfterIt) {
  const TemporaryHome home;
  makeMaildir(home.path() / "Maildir");
  GatedBuilder builder;
  MailLibrary library(std::make_shared<UserStorageFolderLister>(), builder.function());
  std::atomic<int> completions{0};
  std::promise<void> completed;
  library.rebuild(home.path().string(), IndexPolicy::defaultPolicy(), [&] {
    if (++completions == 2) completed.set_value();
  });
  library.rebuild(home.path().string(), IndexPolicy::defaultPolicy(), [] {});
  library.rebuild(home.path().string(), IndexPolicy::defaultPolicy(), [] {});
  EXPECT_TRUE(library.isBuilding());
  EXPECT_EQ(library.messageCount(), 0u);
  builder.gate.set_value();
  completed.get_future().wait();

  EXPECT_EQ(builder.builds, 2);
  EXPECT_FALSE(library.isBuilding());
  EXPECT_EQ(library.messageCount(), 2u);
  EXPECT_EQ(library.knownPeople(), std::vector<std::string>{"Anna Maria"});
  EXPECT_EQ(library.access().state, MailAccess::State::ready);
}

TEST(MailLibrary, aLaterRefusedRebuildKeepsTheOldIndex) {
  const TemporaryHome home;
  makeMaildir(home.path() / "Maildir");
  GatedBuilder builder;
  builder.gate.set_value();
  const auto lister = std::make_shared<RefusingFolderLister>(std::set<std::string>{});
  MailLibrary library(lister, builder.function());
  std::promise<void> completed;
  library.rebuild(home.path().string(), IndexPolicy::defaultPolicy(),
                  [&] { completed.set_value(); });
  completed.get_future().wait();

  lister->refuse(home / "Maildir");
  bool calledAgain = false;
  library.rebuild(home.path().string(), IndexPolicy::defaultPolicy(), [&] { calledAgain = true; });
  EXPECT_EQ(library.access().state, MailAccess::State::needsFullDiskAccess);
  EXPECT_FALSE(library.isBuilding());
  EXPECT_FALSE(calledAgain);
  EXPECT_EQ(builder.builds, 1);
  EXPECT_EQ(library.messageCount(), 2u);
}

// Builds the library's index from the home `home` and waits for it to be installed.
void rebuildAndWait(MailLibrary& library, const fs::path& home) {
  std::promise<void> completed;
  library.rebuild(home.string(), IndexPolicy::defaultPolicy(), [&] { completed.set_value(); });
  ASSERT_EQ(completed.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

// Mail on a share that stopped answering is not known, not gone: a build that found the
// Thunderbird profiles there waiting answers their messages from the index built before it,
// and the home's own store from what it holds now. Once the share answers again, the library
// reads it by itself.
TEST(MailLibrary, messagesOnStorageThatWaitsAnswerFromTheIndexBuiltBeforeUntilItAnswers) {
  const TemporaryHome home;
  writeFile(makeMaildir(home.path() / "Maildir") / "cur/1.eml",
            message("Ana Lima <ana@x.org>", "Dock fees"));
  const fs::path shown = home.path() / "shown";
  writeFile(makeMaildir(shown / "k2.default/Mail/Inbox") / "cur/1.eml",
            message("Ben Okafor <ben@x.org>", "Harbor contract"));
  const fs::path flag = home.path() / "stalled";
  std::string whyNot;
  const auto mounted = platformtest::HungStorage::mirror(home.path() / ".thunderbird", shown, flag,
                                                         {"."}, whyNot, /*attributesWait=*/true);
  if (!mounted) GTEST_SKIP() << whyNot;
  UserStorage::setShared(std::make_shared<JudgedUserStorage>(std::make_shared<StorageJudge>(
      StorageJudge::Options{.patience = std::chrono::milliseconds(300)})));
  struct Restored {
    fs::path flag;
    ~Restored() {
      std::error_code ignored;
      fs::remove(flag, ignored);
      UserStorage::setShared(nullptr);
    }
  } restored{flag};
  MailLibrary library(std::make_shared<UserStorageFolderLister>());
  rebuildAndWait(library, home.path());
  ASSERT_EQ(library.messageCount(), 2u);

  writeFile(flag, "stalled\n");
  writeFile(home.path() / "Maildir/new/2.eml", message("Cleo Park <cleo@x.org>", "Tide tables"));
  rebuildAndWait(library, home.path());
  std::vector<std::string> subjects;
  for (const MailMessage& kept : library.index()->messages()) subjects.push_back(kept.subject);
  std::ranges::sort(subjects);
  EXPECT_EQ(subjects, (std::vector<std::string>{"Dock fees", "Harbor contract", "Tide tables"}));
  EXPECT_TRUE(library.index()->incomplete());

  auto builtAgain = std::make_shared<std::atomic<int>>(0);
  library.setWhenBuiltAgain([builtAgain] { ++*builtAgain; });
  writeFile(shown / "k2.default/Mail/Inbox/new/2.eml",
            message("Ben Okafor <ben@x.org>", "Berth schedule"));
  fs::remove(flag);
  const auto readAgain = [&] {
    const std::shared_ptr<const MailIndex> index = library.index();
    return !index->incomplete() && index->messages().size() == 4 && *builtAgain > 0;
  };
  EXPECT_TRUE(platformtest::eventually(readAgain, std::chrono::seconds(90)))
      << "the share's mail was not read again once it answered";
}

TEST(MailLibrary, noStoreStartsNoBuild) {
  const TemporaryHome home;
  GatedBuilder builder;
  MailLibrary library(std::make_shared<UserStorageFolderLister>(), builder.function());
  library.rebuild(home.path().string(), IndexPolicy::defaultPolicy(), [] { FAIL(); });
  EXPECT_EQ(library.access().state, MailAccess::State::notConfigured);
  EXPECT_FALSE(library.isBuilding());
  EXPECT_EQ(builder.builds, 0);
  builder.gate.set_value();
}

}  // namespace
}  // namespace mivora
