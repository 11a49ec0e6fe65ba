#include "core/model/TokenShapes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace mivora::TokenShapes {
namespace {

// The characters a token's body is made of (lower case).
enum class Body {
  alnum,      // [a-z0-9]
  word,       // [a-z0-9_]
  base64url,  // [a-z0-9_-]
  dotted,     // base64url parts joined by '.', as a JSON web token's
  path,       // [a-z0-9/], as a webhook's path
};

constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

// A prefix and the fewest and most characters of its body. `bodyIsSecret`: the prefix is a
// public address and only what follows it is secret. `fits`: a further test of the whole token.
struct Shape {
  std::string_view prefix;
  Body body;
  std::size_t shortest;
  std::size_t longest = kUnbounded;
  bool bodyIsSecret = false;
  bool (*fits)(std::string_view token) = nullptr;
};

// The fewest characters of a JSON web token's header and payload (`{"alg":"none"}` has 19)
// and of its signature (a keyed hash of 32 bytes has 43).
constexpr std::size_t kShortestJwtPart = 10;
constexpr std::size_t kShortestJwtSignature = 16;

// "eyJ<header>.eyJ<payload>.<signature>": three parts, the first two JSON objects in base64.
bool isJsonWebToken(std::string_view token) {
  std::array<std::string_view, 3> parts;
  std::size_t count = 0;
  for (std::size_t at = 0; at <= token.size(); ++count) {
    const std::size_t dot = std::min(token.find('.', at), token.size());
    if (count == parts.size()) return false;
    parts[count] = token.substr(at, dot - at);
    at = dot + 1;
  }
  return count == parts.size() && parts[1].starts_with("eyj") &&
         parts[0].size() >= kShortestJwtPart && parts[1].size() >= kShortestJwtPart &&
         parts[2].size() >= kShortestJwtSignature;
}

constexpr std::array<Shape, 23> kShapes = {{
    {"ghp_", Body::alnum, 36},                              // GitHub personal access token
    {"gho_", Body::alnum, 36},                              // GitHub OAuth token
    {"ghu_", Body::alnum, 36},                              // GitHub user-to-server token
    {"ghs_", Body::alnum, 36},                              // GitHub server-to-server token
    {"ghr_", Body::alnum, 36},                              // GitHub refresh token
    {"github_pat_", Body::word, 40},                        // GitHub fine-grained token
    {"glpat-", Body::base64url, 20},                        // GitLab personal access token
    {"xoxa-", Body::base64url, 20},                         // Slack app token
    {"xoxb-", Body::base64url, 20},                         // Slack bot token
    {"xoxp-", Body::base64url, 20},                         // Slack user token
    {"xoxr-", Body::base64url, 20},                         // Slack refresh token
    {"hooks.slack.com/services/", Body::path, 20, kUnbounded, true},  // Slack webhook
    {"sk-proj-", Body::base64url, 20},                      // OpenAI project key
    {"sk-ant-", Body::base64url, 32},                       // Anthropic key
    {"sk-", Body::alnum, 32},                               // OpenAI-style secret key
    {"sk_live_", Body::alnum, 16},                          // Stripe secret key
    {"rk_live_", Body::alnum, 16},                          // Stripe restricted key
    {"akia", Body::alnum, 16, 16},                          // AWS access key id
    {"asia", Body::alnum, 16, 16},                          // AWS temporary access key id
    {"aiza", Body::base64url, 35, 35},                      // Google API key
    {"npm_", Body::alnum, 36},                              // npm access token
    {"pypi-", Body::base64url, 50},                         // PyPI upload token
    {"eyj", Body::dotted, 0, kUnbounded, false, isJsonWebToken},  // JSON web token
}};

constexpr auto kPrefixes = [] {
  std::array<std::string_view, kShapes.size()> prefixes{};
  for (std::size_t index = 0; index < kShapes.size(); ++index) {
    prefixes[index] = kShapes[index].prefix;
  }
  return prefixes;
}();

constexpr unsigned pairOf(char first, char second) {
  return static_cast<unsigned>(static_cast<unsigned char>(first)) << 8 |
         static_cast<unsigned char>(second);
}

// The prefixes' first two letters, one bit each of 65,536: most positions of a text start no
// prefix, and are passed over after one look.
constexpr auto kFirstPairs = [] {
  std::array<std::uint64_t, 1024> pairs{};
  for (const Shape& shape : kShapes) {
    const unsigned pair = pairOf(shape.prefix[0], shape.prefix[1]);
    pairs[pair >> 6] |= std::uint64_t{1} << (pair & 63);
  }
  return pairs;
}();

bool startsAPrefix(char first, char second) {
  const unsigned pair = pairOf(first, second);
  return (kFirstPairs[pair >> 6] >> (pair & 63) & 1) != 0;
}

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isWordCharacter(char c) { return isAlnum(c) || c == '_'; }

bool inBody(Body body, char c) {
  switch (body) {
    case Body::alnum:
      return isAlnum(c);
    case Body::word:
      return isWordCharacter(c);
    case Body::base64url:
      return isWordCharacter(c) || c == '-';
    case Body::dotted:
      return isWordCharacter(c) || c == '-' || c == '.';
    case Body::path:
      return isAlnum(c) || c == '/';
  }
  return false;
}

// The token of the shape whose prefix starts at `at`, if its body fits the shape.
bool tokenAt(std::string_view lower, std::size_t at, const Shape& shape, TokenSpan& token) {
  const std::size_t bodyStart = at + shape.prefix.size();
  std::size_t end = bodyStart;
  while (end < lower.size() && inBody(shape.body, lower[end])) ++end;
  // A sentence's full stop or a path's closing slash is no part of the token.
  while (end > bodyStart && (lower[end - 1] == '.' || lower[end - 1] == '/')) --end;
  const std::size_t body = end - bodyStart;
  if (body < shape.shortest || body > shape.longest) return false;
  if (shape.fits != nullptr && !shape.fits(lower.substr(at, end - at))) return false;
  token = {shape.bodyIsSecret ? bodyStart : at, end};
  return true;
}

}  // namespace

bool eachToken(std::string_view lower, const std::function<bool(TokenSpan)>& found) {
  for (std::size_t at = 0; at + 1 < lower.size(); ++at) {
    if (!startsAPrefix(lower[at], lower[at + 1])) continue;
    if (at > 0 && isWordCharacter(lower[at - 1])) continue;
    for (const Shape& shape : kShapes) {
      TokenSpan token;
      if (lower.substr(at).starts_with(shape.prefix) && tokenAt(lower, at, shape, token) &&
          found(token)) {
        return true;
      }
    }
  }
  return false;
}

std::span<const std::string_view> prefixes() { return kPrefixes; }

}  // namespace mivora::TokenShapes
