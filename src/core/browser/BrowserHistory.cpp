#include "core/browser/BrowserHistory.h"

#include <algorithm>
#include <cctype>

namespace mivora::BrowserHistory {
namespace {

bool isAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelimiter(char c) {
  return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' ||
         c == '+' || c == ',' || c == ';' || c == '=';
}

// Every character is unreserved, a sub-delimiter, one of `extra`, or part of a "%HH" escape.
bool isEncodedText(std::string_view text, std::string_view extra) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
        return false;
      }
      i += 2;
    } else if (!isUnreserved(c) && !isSubDelimiter(c) && extra.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool isWebScheme(std::string_view scheme) {
  std::string lower(scheme);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "http" || lower == "https";
}

bool isPort(std::string_view port) {
  return std::all_of(port.begin(), port.end(), isDigit);
}

// "[…]" holding an IPv6 address or an "IPvF.x" literal; only its character set is checked.
bool isIpLiteral(std::string_view literal) {
  return std::all_of(literal.begin(), literal.end(), [](char c) {
    return isUnreserved(c) || isSubDelimiter(c) || c == ':';
  });
}

// host [":" port], where the host is an IP literal or a registered name (IPv4 is one too).
bool isHostAndPort(std::string_view hostPort) {
  std::string_view host = hostPort;
  std::string_view port;
  if (hostPort.starts_with('[')) {
    const auto close = hostPort.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    if (!isIpLiteral(hostPort.substr(1, close - 1))) return false;
    const std::string_view rest = hostPort.substr(close + 1);
    if (rest.empty()) return true;
    return rest.front() == ':' && isPort(rest.substr(1));
  }
  if (const auto colon = hostPort.find(':'); colon != std::string_view::npos) {
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon + 1);
  }
  return !host.empty() && isEncodedText(host, "") && isPort(port);
}

// Path, query and fragment after the authority: "/a/b?q#f".
bool isPathQueryFragment(std::string_view rest) {
  const auto hash = rest.find('#');
  const std::string_view fragment =
      hash == std::string_view::npos ? std::string_view() : rest.substr(hash + 1);
  rest = rest.substr(0, hash);
  const auto question = rest.find('?');
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
  const std::string_view path = rest.substr(0, question);
  return isEncodedText(path, ":@/") && isEncodedText(query, ":@/?") &&
         isEncodedText(fragment, ":@/?");
}

}  // namespace

std::optional<Url> safeURL(std::string_view text) {
  if (text.size() > kMaxAddressBytes) return std::nullopt;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = text.substr(0, colon);
  if (!isWebScheme(scheme)) return std::nullopt;

  std::string_view rest = text.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;  // no authority, so no host
  rest.remove_prefix(2);
  const auto authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string_view authority = rest.substr(0, authorityEnd);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  if (!isHostAndPort(authority)) return std::nullopt;
  if (!isPathQueryFragment(rest.substr(authorityEnd))) return std::nullopt;
  return Url::parse(text);
}

}  // namespace mivora::BrowserHistory
