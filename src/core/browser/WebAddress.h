#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// The parts of an address "scheme://[user@]host[:port][/path][?query][#fragment]" as
// written (the host lower-cased). Pure.
struct WebAddress {
  std::string scheme;  // lower-cased
  std::string host;    // lower-cased, never empty
  std::string port;    // empty when none
  std::string path;    // empty when none
  std::string query;   // without "?"

  // Nothing for text without a scheme and "://", or without a host.
  static std::optional<WebAddress> parse(std::string_view text);

  // Scheme ("https" when none) + "://" + host, then ":" + port when there is one.
  std::string root() const;
};

// The results page of a web search for the text, the text encoded as a form value: every
// byte but A–Z, a–z, 0–9 and "-._~" percent-encoded, so "tom & jerry" and "c++" stay whole.
std::string webSearchAddress(std::string_view text);

// The word of the typed request that is an address ("example.org", "localhost:3000") made of
// exactly `words`, lower-cased: understanding splits such an address into its words. Null when
// there is none.
std::optional<std::string> typedAddress(std::string_view typed,
                                        const std::vector<std::string>& words);

}  // namespace mivora
