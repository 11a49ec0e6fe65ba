#include "core/intelligence/mail/MailWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <future>
#include <memory>

#include "core/intelligence/mail/MailLibrary.h"
#include "intelligence/mail/MailStoreFixture.h"

namespace mivora {
namespace {

using namespace mailtest;

// Waits on an event that the test's own actions cause; the limit only keeps a broken watcher
// from hanging the suite.
constexpr auto kEventLimit = std::chrono::seconds(60);

TEST(MailWatcher, mailThatMuttFilesWhileTheProgramRunsReachesTheIndex) {
  const TemporaryHome home;
  makeMaildir(home.path() / "Maildir");
  if (!muttFiles(home, "Kick-off notes")) GTEST_SKIP() << "mutt is not installed";
  MailLibrary library(std::make_shared<UserStorageFolderLister>());
  std::promise<void> first;
  library.rebuild(home.path().string(), IndexPolicy::defaultPolicy(), [&] { first.set_value(); });
  ASSERT_EQ(first.get_future().wait_for(kEventLimit), std::future_status::ready);
  ASSERT_EQ(library.messageCount(), 1u);

  // Shared with the builds, which may still end after the test is over.
  struct Seen {
    std::promise<void> found;
    std::atomic<bool> done = false;
  };
  auto seen = std::make_shared<Seen>();
  auto shared = std::make_shared<MailLibrary>(std::make_shared<UserStorageFolderLister>());
  shared->install(library.index());
  const std::string folder = home.path().string();
  const auto rebuild = [shared, seen, folder] {
    shared->rebuild(folder, IndexPolicy::defaultPolicy(), [shared, seen] {
      if (shared->messageCount() == 2 && !seen->done.exchange(true)) seen->found.set_value();
    });
  };
  const MailWatcher watcher(library.access().roots, IndexPolicy::defaultPolicy(), rebuild);
  ASSERT_TRUE(muttFiles(home, "Signed contract"));
  ASSERT_EQ(seen->found.get_future().wait_for(kEventLimit), std::future_status::ready);
  const auto messages = shared->index()->messages();
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const MailMessage& message) {
    return message.subject == "Signed contract";
  }));
}

}  // namespace
}  // namespace mivora
