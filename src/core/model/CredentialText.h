#pragma once

#include <string_view>

// Recognises text that holds an obvious credential, so a file with one keeps its contents out
// of the index and the preview while staying findable by name. Only unmistakable shapes count:
// a private-key block, a password, secret, API key or access token assigned a value, and the
// fixed-prefix tokens of GitHub, Stripe and AWS. Text that merely talks about passwords, and a
// key with an empty or placeholder value, does not count. Case is ignored throughout, so the
// lower-cased text the indexer keeps is judged as its original would be. One linear pass with
// bounded look-around per candidate. Pure; any thread.
namespace mivora::CredentialText {

bool holdsCredential(std::string_view text);

}  // namespace mivora::CredentialText
