#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/Pasteboard.h"
#include "platform/linux/InMemoryPasteboard.h"

namespace mivora {
namespace {

TEST(PasteboardTest, copiesFilesAsUriListAndAsCopiedFiles) {
  const Pasteboard::Contents contents =
      Pasteboard::fileContents({"/data/a b/Ünï.txt", "relative/skipped.txt", "/data/c#1"});

  EXPECT_EQ(contents, (Pasteboard::Contents{
                          {"text/uri-list",
                           "file:///data/a%20b/%C3%9Cn%C3%AF.txt\r\nfile:///data/c%231\r\n"},
                          {"x-special/gnome-copied-files",
                           "copy\nfile:///data/a%20b/%C3%9Cn%C3%AF.txt\nfile:///data/c%231"},
                      }));
}

TEST(PasteboardTest, copiesNothingForNoAbsolutePath) {
  EXPECT_TRUE(Pasteboard::fileContents({}).empty());
  EXPECT_TRUE(Pasteboard::fileContents({"relative.txt"}).empty());
}

TEST(PasteboardTest, newContentsReplaceEveryEarlierRepresentation) {
  InMemoryPasteboard pasteboard;
  pasteboard.setFiles({"/data/report.pdf"});
  EXPECT_EQ(pasteboard.text(), std::nullopt);

  pasteboard.setText("/data/report.pdf");

  EXPECT_EQ(pasteboard.read(), (Pasteboard::Contents{{"text/plain", "/data/report.pdf"}}));
  EXPECT_EQ(pasteboard.text(), "/data/report.pdf");
  EXPECT_EQ(pasteboard.changeCount(), 2);
  EXPECT_EQ(pasteboard.types(), std::vector<std::string>{"text/plain"});
}

}  // namespace
}  // namespace mivora
