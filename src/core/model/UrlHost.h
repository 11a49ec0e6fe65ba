#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mivora {

// The host of a URL written as scheme "://" authority (RFC 3986): the user information and
// the port are left out, an IPv6 literal loses its brackets, percent-escapes are decoded and
// the host is lower-cased ("https://me@WWW.Example.com:8080/a" → "www.example.com",
// "http://[::1]/" → "::1"). Non-ASCII letters are accepted in the host as in an IRI.
// Absent for a text that is not such a URL ("mailto:a@b.com", "example.com", a malformed
// authority) and for an empty host ("file:///tmp"). Only the scheme and the authority are
// checked; what follows them does not matter. Pure; any thread.
std::optional<std::string> urlHost(std::string_view url);

}  // namespace mivora
