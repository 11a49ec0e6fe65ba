#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Recognises text that holds an obvious credential, so a file with one keeps its contents out
// of the index and the preview while staying findable by name. Only unmistakable shapes count:
// a private-key block, a password, secret, API key or access token assigned a value, and the
// fixed-prefix tokens of GitHub, Stripe and AWS. Text that merely talks about passwords, and a
// key with an empty or placeholder value, does not count. Case is ignored throughout, so the
// lower-cased text the indexer keeps is judged as its original would be. One linear pass with
// bounded look-around per candidate. Pure; any thread.
namespace mivora::CredentialText {

bool holdsCredential(std::string_view text);

// Where a credential's secret lies in the text: a whole key block, a whole token, or the value
// of a secret setting (inside its quotes). Byte offsets into `text`, `end` past the last byte.
struct SecretSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const SecretSpan&, const SecretSpan&) = default;
};

// Every secret that `holdsCredential` would find, in no particular order; may overlap.
std::vector<SecretSpan> secretSpans(std::string_view text);

}  // namespace mivora::CredentialText
