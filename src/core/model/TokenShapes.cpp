#include "core/model/TokenShapes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "core/model/SecretCheckWork.h"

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
// public address and only what follows it is secret. `webToken`: the token is a JSON web
// token's three parts (`Bodies::isJsonWebToken`).
struct Shape {
  std::string_view prefix;
  Body body;
  std::size_t shortest;
  std::size_t longest = kUnbounded;
  bool bodyIsSecret = false;
  bool webToken = false;
};

// The fewest characters of a JSON web token's header and payload (`{"alg":"none"}` has 19)
// and of its signature (a keyed hash of 32 bytes has 43).
constexpr std::size_t kShortestJwtPart = 10;
constexpr std::size_t kShortestJwtSignature = 16;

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
    {"eyj", Body::dotted, 0, kUnbounded, false, true},  // JSON web token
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

// How many kinds of body there are.
constexpr std::size_t kBodies = static_cast<std::size_t>(Body::path) + 1;

// Where the bodies of a text's tokens end. A run of body characters holds the bodies of all the
// tokens that start in it ("eyJ-eyJ-…", "xoxb-xoxb-…"): its end, that end without a closing
// '.' or '/', and the dots before it are found once for the run, not once for each token.
// Asked at rising positions, as `eachToken` asks.
class Bodies {
 public:
  explicit Bodies(std::string_view lower) : lower_(lower) {}

  // Where the body of the kind that starts at `bodyStart` ends: past its last character, less
  // a closing '.' or '/' (a sentence's full stop, a path's closing slash), never before it starts.
  std::size_t end(Body body, std::size_t bodyStart) {
    Run& run = runs_[static_cast<std::size_t>(body)];
    const std::size_t end = runEnd(body, run, bodyStart);
    if (run.trimmedFor != end) {
      run.trimmedFor = end;
      run.trimmed = end;
      const auto closing = [](char c) { return c == '.' || c == '/'; };
      while (run.trimmed > 0 && closing(lower_[run.trimmed - 1])) --run.trimmed;
      SecretCheckWork::examined(end - run.trimmed + 1);
    }
    return std::max(bodyStart, run.trimmed);
  }

  // "eyJ<header>.eyJ<payload>.<signature>" between `at` and `end`: three parts, the first two
  // JSON objects in base64.
  bool isJsonWebToken(std::size_t at, std::size_t end) {
    if (dots_.end != end) dots_ = Dots{end, end};
    const std::size_t sought = dots_.soughtFrom;
    while (dots_.count < dots_.last.size() && dots_.soughtFrom > at) {
      if (lower_[--dots_.soughtFrom] == '.') dots_.last[dots_.count++] = dots_.soughtFrom;
    }
    SecretCheckWork::examined(sought - dots_.soughtFrom);
    std::size_t inToken = 0;
    while (inToken < dots_.count && dots_.last[inToken] >= at) ++inToken;
    if (inToken != 2) return false;
    const std::size_t payload = dots_.last[1] + 1;
    const std::size_t signature = dots_.last[0] + 1;
    return lower_.substr(payload, signature - 1 - payload).starts_with("eyj") &&
           payload - 1 - at >= kShortestJwtPart &&
           signature - 1 - payload >= kShortestJwtPart &&
           end - signature >= kShortestJwtSignature;
  }

 private:
  // A run of one kind's body characters, [from, end), `end` past its last; and where `end`
  // was last trimmed to.
  struct Run {
    bool known = false;
    std::size_t from = 0;
    std::size_t end = 0;
    std::size_t trimmedFor = std::string_view::npos;
    std::size_t trimmed = 0;
  };
  // The last dots before `end`, nearest first, looked for back from it down to `soughtFrom`.
  struct Dots {
    std::size_t end = std::string_view::npos;
    std::size_t soughtFrom = 0;
    std::array<std::size_t, 3> last{};
    std::size_t count = 0;
  };

  // Where the body run that `from` starts ends: the known run's end when `from` lies in it or
  // its body characters reach it.
  std::size_t runEnd(Body body, Run& run, std::size_t from) {
    if (run.known && run.from <= from && from <= run.end) return run.end;
    const std::size_t join = run.known && from < run.from ? run.from : lower_.size() + 1;
    std::size_t at = from;
    while (at < lower_.size() && at != join && inBody(body, lower_[at])) ++at;
    SecretCheckWork::examined(at - from + 1);
    if (at == join) {
      run.from = from;
      return run.end;
    }
    if (!run.known || from > run.end) run = Run{true, from, at};
    return at;
  }

  std::string_view lower_;
  std::array<Run, kBodies> runs_;
  Dots dots_;
};

// The token of the shape whose prefix starts at `at`, if its body fits the shape.
bool tokenAt(std::size_t at, const Shape& shape, Bodies& bodies, TokenSpan& token) {
  const std::size_t bodyStart = at + shape.prefix.size();
  const std::size_t end = bodies.end(shape.body, bodyStart);
  const std::size_t body = end - bodyStart;
  if (body < shape.shortest || body > shape.longest) return false;
  if (shape.webToken && !bodies.isJsonWebToken(at, end)) return false;
  token = {shape.bodyIsSecret ? bodyStart : at, end};
  return true;
}

}  // namespace

bool eachToken(std::string_view lower, const std::function<bool(TokenSpan)>& found) {
  SecretCheckWork::examined(lower.size());
  Bodies bodies(lower);
  for (std::size_t at = 0; at + 1 < lower.size(); ++at) {
    if (!startsAPrefix(lower[at], lower[at + 1])) continue;
    if (at > 0 && isWordCharacter(lower[at - 1])) continue;
    for (const Shape& shape : kShapes) {
      TokenSpan token;
      if (lower.substr(at).starts_with(shape.prefix) && tokenAt(at, shape, bodies, token) &&
          found(token)) {
        return true;
      }
    }
  }
  return false;
}

std::span<const std::string_view> prefixes() { return kPrefixes; }

}  // namespace mivora::TokenShapes
