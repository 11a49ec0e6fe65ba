#include "core/browser/WebAddress.h"

#include <sstream>

#include "core/runtime/Text.h"

namespace mivora {

std::optional<WebAddress> WebAddress::parse(std::string_view text) {
  const auto schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
  WebAddress address;
  address.scheme = text::lowercased(text.substr(0, schemeEnd));
  std::string_view rest = text.substr(schemeEnd + 3);
  if (const auto fragment = rest.find('#'); fragment != std::string_view::npos) {
    rest = rest.substr(0, fragment);
  }
  if (const auto query = rest.find('?'); query != std::string_view::npos) {
    address.query = rest.substr(query + 1);
    rest = rest.substr(0, query);
  }
  const auto pathStart = rest.find('/');
  std::string_view authority = rest.substr(0, pathStart);
  if (pathStart != std::string_view::npos) address.path = rest.substr(pathStart);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  const auto colon = authority.rfind(':');
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    address.port = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return std::nullopt;
  address.host = text::lowercased(authority);
  return address;
}

std::string WebAddress::root() const {
  std::string root = (scheme.empty() ? std::string("https") : scheme) + "://" + host;
  if (!port.empty()) root += ":" + port;
  return root;
}

}  // namespace mivora

namespace mivora {
namespace {

constexpr std::string_view kWebSearchPage = "https://www.google.com/search?q=";
// Unreserved punctuation of an address, left as it is in a form value.
constexpr std::string_view kFormValuePunctuation = "-._~";

}  // namespace

std::string webSearchAddress(std::string_view text) {
  return std::string(kWebSearchPage) + text::percentEncoded(text, kFormValuePunctuation);
}

std::optional<std::string> typedAddress(std::string_view typed,
                                        const std::vector<std::string>& words) {
  if (words.size() < 2) return std::nullopt;
  std::vector<std::string> wanted;
  for (const auto& word : words) wanted.push_back(text::lowercased(word));
  std::istringstream tokens(text::lowercased(typed));
  for (std::string token; tokens >> token;) {
    constexpr std::string_view kTrailingPunctuation = ",;!?\"'";
    while (!token.empty() && kTrailingPunctuation.find(token.back()) != std::string_view::npos) {
      token.pop_back();
    }
    const bool addressLike = token.find('.') != std::string::npos || token.starts_with("localhost");
    if (addressLike && text::words(token, text::WordCase::kept) == wanted) return token;
  }
  return std::nullopt;
}

}  // namespace mivora
