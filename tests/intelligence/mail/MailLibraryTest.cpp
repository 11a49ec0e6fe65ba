#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "core/intelligence/mail/MailLibrary.h"
#include "intelligence/mail/MailStoreFixture.h"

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
  MailLibrary library(std::make_shared<PosixFolderLister>(), builder.function());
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

TEST(MailLibrary, noStoreStartsNoBuild) {
  const TemporaryHome home;
  GatedBuilder builder;
  MailLibrary library(std::make_shared<PosixFolderLister>(), builder.function());
  library.rebuild(home.path().string(), IndexPolicy::defaultPolicy(), [] { FAIL(); });
  EXPECT_EQ(library.access().state, MailAccess::State::notConfigured);
  EXPECT_FALSE(library.isBuilding());
  EXPECT_EQ(builder.builds, 0);
  builder.gate.set_value();
}

}  // namespace
}  // namespace mivora
