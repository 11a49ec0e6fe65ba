#include "core/browser/BrowserHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivora {
namespace {

struct SafeUrlCase {
  std::string name;
  std::string text;
  bool accepted;
};

TEST(BrowserHistoryTest, safeUrlAcceptsOnlyPlainWebAddressesWithAHostAndNoUserInfo) {
  const std::vector<SafeUrlCase> cases = {
      {"https", "https://example.com", true},
      {"httpWithPathQueryFragment", "http://example.com/a/b?q=1&r=%20#top", true},
      {"upperCaseScheme", "HTTPS://Example.com/", true},
      {"ipv4AndPort", "http://127.0.0.1:8080/x", true},
      {"ipv6Literal", "http://[::1]:3000/", true},
      {"colonsAndAtInPath", "https://example.com/a:b@c?x=@:/?", true},
      {"empty", "", false},
      {"noScheme", "example.com/page", false},
      {"ftp", "ftp://example.com/file", false},
      {"fileUrl", "file:///home/ana/report.pdf", false},
      {"desktopEntry", "file:///tmp/x.desktop", false},
      {"customHandler", "x-custom-handler://run?cmd=rm", false},
      {"javascript", "javascript:alert(1)", false},
      {"mailto", "mailto:ana@example.com", false},
      {"noAuthority", "https:example.com", false},
      {"emptyHost", "https:///path", false},
      {"portWithoutHost", "http://:80/", false},
      {"user", "https://ana@example.com/", false},
      {"userAndPassword", "https://ana:secret@example.com/", false},
      {"passwordOnly", "https://:secret@example.com/", false},
      {"emptyUser", "https://@example.com/", false},
      {"spaceInHost", "https://exa mple.com/", false},
      {"leadingSpace", " https://example.com/", false},
      {"spaceInPath", "https://example.com/a b", false},
      {"newlineInPath", "https://example.com/a\nb", false},
      {"nonAsciiInPath", "https://example.com/\xC3\xBC", false},
      {"letterInPort", "https://example.com:80a/", false},
      {"brokenEscape", "https://example.com/%zz", false},
      {"secondHash", "https://example.com/#a#b", false},
      {"bracketInRegisteredName", "https://exa[mple].com/", false},
      {"unclosedIpv6", "http://[::1/", false},
  };
  for (const SafeUrlCase& c : cases) {
    EXPECT_EQ(BrowserHistory::safeURL(c.text).has_value(), c.accepted) << c.name;
  }
}

TEST(BrowserHistoryTest, safeUrlKeepsTheTextExactlyAsGiven) {
  const auto url = BrowserHistory::safeURL("HTTP://Example.COM/Path?Q=%41");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->string(), "HTTP://Example.COM/Path?Q=%41");
}

TEST(BrowserHistoryTest, safeUrlRefusesAddressesLongerThan4096Bytes) {
  const std::string prefix = "https://example.com/";
  const std::string longest =
      prefix + std::string(BrowserHistory::kMaxAddressBytes - prefix.size(), 'a');
  EXPECT_TRUE(BrowserHistory::safeURL(longest).has_value());
  EXPECT_FALSE(BrowserHistory::safeURL(longest + "a").has_value());
}

}  // namespace
}  // namespace mivora
