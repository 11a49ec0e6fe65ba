#include "core/model/UrlHost.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "core/runtime/Text.h"

namespace mivora {
namespace {

constexpr std::string_view kAuthorityStart = "//";
constexpr std::string_view kAuthorityEnd = "/?#";
constexpr std::string_view kSubDelimiters = "!$&'()*+,;=";
constexpr std::string_view kEncodedZoneStart = "%25";  // RFC 6874: "%" of a zone id, escaped

bool isAscii(unsigned char c) { return c < 0x80; }
bool isAlpha(unsigned char c) { return isAscii(c) && std::isalpha(c); }
bool isDigit(unsigned char c) { return isAscii(c) && std::isdigit(c); }
bool isHexDigit(unsigned char c) { return isAscii(c) && std::isxdigit(c); }

bool isUnreserved(unsigned char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelimiter(unsigned char c) {
  return kSubDelimiters.find(static_cast<char>(c)) != kSubDelimiters.npos;
}

// reg-name and userinfo characters, with the non-ASCII bytes an IRI allows.
bool isNameCharacter(unsigned char c) {
  return isUnreserved(c) || isSubDelimiter(c) || !isAscii(c);
}

int hexValue(unsigned char c) {
  if (isDigit(c)) return c - '0';
  return std::tolower(c) - 'a' + 10;
}

// Decodes the percent-escapes of a text made of `allowed` characters; absent when another
// character or a malformed escape occurs.
template <class Allowed>
std::optional<std::string> decoded(std::string_view text, Allowed allowed) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const auto high = static_cast<unsigned char>(text[i + 1]);
      const auto low = static_cast<unsigned char>(text[i + 2]);
      if (!isHexDigit(high) || !isHexDigit(low)) return std::nullopt;
      result += static_cast<char>(hexValue(high) * 16 + hexValue(low));
      i += 2;
    } else if (allowed(c)) {
      result += static_cast<char>(c);
    } else {
      return std::nullopt;
    }
  }
  return result;
}

// The authority after "scheme://"; absent without a valid scheme or the "//".
std::optional<std::string_view> authorityOf(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = url.substr(0, colon);
  if (!isAlpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
  const bool schemeIsValid = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return isAlpha(byte) || isDigit(byte) || c == '+' || c == '-' || c == '.';
  });
  if (!schemeIsValid) return std::nullopt;
  const std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with(kAuthorityStart)) return std::nullopt;
  const std::string_view authority = rest.substr(kAuthorityStart.size());
  return authority.substr(0, authority.find_first_of(kAuthorityEnd));
}

bool isValidPort(std::string_view port) {
  return std::all_of(port.begin(), port.end(),
                     [](char c) { return isDigit(static_cast<unsigned char>(c)); });
}

// An IPv6 address with an optional zone ("fe80::1%25en0" → "fe80::1%en0", RFC 6874).
std::optional<std::string> ipv6Address(std::string_view literal) {
  const auto zoneStart = literal.find(kEncodedZoneStart);
  const std::string address(literal.substr(0, zoneStart));
  in6_addr parsed;
  if (::inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return std::nullopt;
  if (zoneStart == std::string_view::npos) return address;
  const auto zone = decoded(literal.substr(zoneStart + kEncodedZoneStart.size()), isUnreserved);
  if (!zone || zone->empty()) return std::nullopt;
  return address + "%" + *zone;
}

// IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" ).
bool isFutureAddress(std::string_view address) {
  if (address.size() < 4 || std::tolower(static_cast<unsigned char>(address[0])) != 'v')
    return false;
  const auto dot = address.find('.');
  if (dot == std::string_view::npos || dot < 2) return false;
  const std::string_view version = address.substr(1, dot - 1);
  const std::string_view rest = address.substr(dot + 1);
  return !rest.empty() && std::all_of(version.begin(), version.end(), [](char c) {
    return isHexDigit(static_cast<unsigned char>(c));
  }) && std::all_of(rest.begin(), rest.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return isUnreserved(byte) || isSubDelimiter(byte) || c == ':';
  });
}

// "[" address "]" with an optional ":" port after it; the address without brackets.
std::optional<std::string> literalHost(std::string_view hostAndPort) {
  const auto close = hostAndPort.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view address = hostAndPort.substr(1, close - 1);
  const std::string_view afterAddress = hostAndPort.substr(close + 1);
  if (!afterAddress.empty() &&
      (afterAddress.front() != ':' || !isValidPort(afterAddress.substr(1))))
    return std::nullopt;
  if (isFutureAddress(address)) return std::string(address);
  return ipv6Address(address);
}

std::optional<std::string> namedHost(std::string_view hostAndPort) {
  const auto colon = hostAndPort.find(':');
  if (colon != std::string_view::npos && !isValidPort(hostAndPort.substr(colon + 1)))
    return std::nullopt;
  return decoded(hostAndPort.substr(0, colon), isNameCharacter);
}

}  // namespace

std::optional<std::string> urlHost(std::string_view url) {
  const auto authority = authorityOf(url);
  if (!authority) return std::nullopt;
  std::string_view hostAndPort = *authority;
  if (const auto at = hostAndPort.find('@'); at != std::string_view::npos) {
    const bool userinfoIsValid = decoded(hostAndPort.substr(0, at), [](unsigned char c) {
                                   return isNameCharacter(c) || c == ':';
                                 }).has_value();
    if (!userinfoIsValid) return std::nullopt;
    hostAndPort = hostAndPort.substr(at + 1);
  }
  const auto host =
      hostAndPort.starts_with('[') ? literalHost(hostAndPort) : namedHost(hostAndPort);
  if (!host || host->empty()) return std::nullopt;
  return text::lowercased(*host);
}

}  // namespace mivora
