#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

// The fixed shapes of well-known access tokens, in one table read by every rule that keeps
// secrets out: a file's text (`CredentialText`), shell commands and clipboard copies
// (`SecretMasker`) and stored addresses (`SecretMasker::storableAddress`):
//   - GitHub `ghp_`, `gho_`, `ghu_`, `ghs_`, `ghr_`, `github_pat_`; GitLab `glpat-`;
//   - Slack `xoxa-`, `xoxb-`, `xoxp-`, `xoxr-` and a webhook's address
//     (`hooks.slack.com/services/…`, whose path after `services/` is the secret);
//   - OpenAI-style `sk-`, `sk-proj-` and `sk-ant-` keys; Stripe `sk_live_`, `rk_live_`;
//   - AWS key ids `AKIA…`, `ASIA…`; Google API keys `AIza…`; npm `npm_`; PyPI `pypi-`;
//   - JSON web tokens: `eyJ…` header, `.eyJ…` payload and a signature.
// A token starts a word (no letter, digit or '_' before it) and its body is long enough for
// the shape, so "sk-learn", "xoxb-your-token" or "Asia/Kolkata" are none. Texts are judged in
// lower case, so a lower-cased copy is judged as its original. One pass over the text. Pure;
// any thread.
namespace mivora::TokenShapes {

// Where a token's secret lies: byte offsets, `end` past the last byte.
struct TokenSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Calls `found` with each token of the lower-case text, in the order they start, until it
// answers true; answers whether it did.
bool eachToken(std::string_view lower, const std::function<bool(TokenSpan)>& found);

// What the tokens of the shapes start with, lower case ("ghp_", "eyj", …): a text that holds
// none of them, in any case, holds no token.
std::span<const std::string_view> prefixes();

}  // namespace mivora::TokenShapes
