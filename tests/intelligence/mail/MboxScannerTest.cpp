#include <gtest/gtest.h>

#include "core/intelligence/mail/MboxScanner.h"
#include "intelligence/mail/MailStoreFixture.h"

namespace mivora {
namespace {

using namespace mailtest;

constexpr std::string_view kPostmark = "From - Tue Mar  5 10:00:00 2024\n";

// A message of exactly `size` bytes, its postmark included.
std::string messageOfSize(std::size_t size) {
  std::string text = std::string(kPostmark) + "Subject: x\n\n";
  text.append(size - text.size() - 1, 'a');
  text.push_back('\n');
  return text;
}

TEST(MboxScanner, findsPostmarksAcrossThePiecesItReads) {
  const TemporaryHome home;
  // The second postmark straddles the first 1 MiB piece; the third lies well inside the next.
  const std::vector<std::size_t> sizes = {(1u << 20) - 3, 70000, 1500000, 60};
  std::string mbox;
  std::vector<MboxStretch> expected;
  for (const std::size_t size : sizes) {
    expected.push_back({.offset = mbox.size(), .length = size});
    mbox += messageOfSize(size);
  }
  writeFile(home.path() / "Inbox", mbox);
  EXPECT_EQ(scanMbox(home / "Inbox"), expected);
  // A file that ends with a whole piece.
  writeFile(home.path() / "Exact", messageOfSize(1u << 19) + messageOfSize(1u << 19));
  EXPECT_EQ(scanMbox(home / "Exact"),
            (std::vector<MboxStretch>{{0, 1u << 19}, {1u << 19, 1u << 19}}));
}

TEST(MboxScanner, onlyPostmarkLinesBeginMessages) {
  const TemporaryHome home;
  const std::string first = std::string(kPostmark) +
                            "Subject: a\n\n>From here, escaped\nFrom the kitchen: soup.\n"
                            "From 10:30 on we meet\n\n";
  writeFile(home.path() / "Inbox", first + std::string(kPostmark) + "Subject: b\n\ncut o");
  EXPECT_EQ(scanMbox(home / "Inbox"),
            (std::vector<MboxStretch>{{0, first.size()}, {first.size(), kPostmark.size() + 17}}));
  writeFile(home.path() / "Letter", "From the desk of the director\n\nDear all,\n");
  EXPECT_FALSE(scanMbox(home / "Letter"));
  EXPECT_FALSE(scanMbox(home / "missing"));
  writeFile(home.path() / "Empty", "");
  EXPECT_FALSE(scanMbox(home / "Empty"));
}

}  // namespace
}  // namespace mivora
