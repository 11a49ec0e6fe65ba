#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Recognises text that holds an obvious credential, so a file with one keeps its contents out
// of the index and the preview while staying findable by name. Only unmistakable shapes count:
// a private-key block, a password, secret, API key or access token assigned a value, and the
// tokens of well-known shapes (`TokenShapes`: GitHub, GitLab, Slack, OpenAI, Stripe, AWS, Google,
// npm, PyPI, JSON web tokens). A single word after such a setting is its
// secret whatever letters it holds ("password = MySecret2024"); what is plainly no value is
// not: an empty, unset or boolean value, a type, a placeholder, a reference ("args.password",
// "getPassword()", "os.environ[...]"), prose or a label of several words ("Forgot your
// password?"), the setting's own name ("Password"), and text that merely talks about
// passwords. Case is ignored throughout, so the lower-cased text the indexer keeps is judged as
// its original would be. One linear pass with bounded look-around per candidate. Pure; any
// thread.
namespace mivora::CredentialText {

bool holdsCredential(std::string_view text);

// Whether a setting's name names a secret, in any case and with '_', '-' and '.' ignored: it
// ends in a password, passphrase, secret, access or API key, or access, auth or API token
// ("DB_PASSWORD", "client-secret", "aws_secret_access_key", "apiKey").
bool namesSecret(std::string_view name);

// Whether a value is a placeholder to fill in or a reference to expand: it starts with one of
// "<$%{*[" ("<password>", "${DB_PASSWORD}", "{{ vault_password }}").
bool isPlaceholder(std::string_view value);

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
