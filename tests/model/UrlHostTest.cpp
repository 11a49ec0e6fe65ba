#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/model/UrlHost.h"

namespace mivora {
namespace {

TEST(UrlHost, authorityHostWithoutUserPortOrBracketsInLowerCase) {
  struct Case {
    const char* name;
    std::string url;
    std::optional<std::string> host;
  };
  const std::vector<Case> cases = {
      {"plain web page", "https://example.com/a?b#c", "example.com"},
      {"capitals are lowered, www stays", "HTTPS://WWW.Example.COM/Path", "www.example.com"},
      {"user information and port are left out", "http://me:secret@Host.org:8080/x", "host.org"},
      {"empty port", "http://host.org:/", "host.org"},
      {"authority ends the text", "https://host.org", "host.org"},
      {"authority ends at the query", "https://host.org?q=a@b", "host.org"},
      {"authority ends at the fragment", "https://host.org#x:y", "host.org"},
      {"IPv6 literal loses its brackets", "http://[2001:DB8::1]:443/", "2001:db8::1"},
      {"IPv6 literal with a zone", "http://[fe80::1%25en0]/", "fe80::1%en0"},
      {"IPv4 address", "http://192.168.0.1/", "192.168.0.1"},
      {"percent-escapes are decoded", "https://ex%41mple.com/", "example.com"},
      {"non-ASCII host is lowered fully", "https://BÜCHER.de/", "bücher.de"},
      {"any scheme with an authority", "ftp://files.example.net/pub", "files.example.net"},
      {"path characters do not matter", "https://host.org/a b|c", "host.org"},
      {"file URL has an empty host", "file:///tmp/x", std::nullopt},
      {"empty authority", "https://", std::nullopt},
      {"only a port", "http://:80/", std::nullopt},
      {"no authority", "mailto:someone@example.com", std::nullopt},
      {"no scheme", "example.com/path", std::nullopt},
      {"scheme-relative reference", "//example.com/path", std::nullopt},
      {"plain words", "not a url", std::nullopt},
      {"scheme starting with a digit", "1http://example.com", std::nullopt},
      {"space in the host", "https://exa mple.com/", std::nullopt},
      {"two at signs", "http://a@b@c.com/", std::nullopt},
      {"port that is not a number", "https://host.org:abc/", std::nullopt},
      {"unclosed IPv6 literal", "https://[::1/", std::nullopt},
      {"brackets around a name", "https://[example.com]/", std::nullopt},
      {"text after the brackets", "https://[::1]x/", std::nullopt},
      {"malformed escape", "https://ex%4mple.com/", std::nullopt},
      {"empty text", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(urlHost(c.url), c.host) << c.name;
}

}  // namespace
}  // namespace mivora
