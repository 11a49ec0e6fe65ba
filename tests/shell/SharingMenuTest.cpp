#include <gtest/gtest.h>

#include "core/shell/SharingMenu.h"
#include "platform/fake/FakeStandardApplications.h"
#include "platform/linux/InMemoryPasteboard.h"

namespace mivora {
namespace {

TEST(SharingMenuTest, offersMailThenCopyFile) {
  ASSERT_EQ(SharingMenu::kItems.size(), 2U);
  EXPECT_EQ(SharingMenu::kItems[0].title, "Email…");
  EXPECT_EQ(SharingMenu::kItems[1].title, "Copy File");
}

TEST(SharingMenuTest, mailAttachesTheFileAndCopyPutsItOnThePasteboard) {
  FakeStandardApplications applications;
  InMemoryPasteboard pasteboard;
  const std::filesystem::path file = "/home/u/Documents/q1 report.pdf";

  EXPECT_TRUE(SharingMenu::perform(SharingMenu::Entry::email, file, applications, pasteboard));
  EXPECT_EQ(applications.mailAttachments(), std::vector<std::filesystem::path>{file});
  EXPECT_TRUE(pasteboard.read().empty());

  EXPECT_TRUE(SharingMenu::perform(SharingMenu::Entry::copyFile, file, applications, pasteboard));
  EXPECT_EQ(pasteboard.read(), Pasteboard::fileContents({file}));
}

TEST(SharingMenuTest, withoutAFileNothingIsShared) {
  FakeStandardApplications applications;
  InMemoryPasteboard pasteboard;
  EXPECT_FALSE(SharingMenu::perform(SharingMenu::Entry::email, {}, applications, pasteboard));
  EXPECT_TRUE(applications.mailAttachments().empty());
}

}  // namespace
}  // namespace mivora
