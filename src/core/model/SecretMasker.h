#pragma once

#include <string>
#include <string_view>

// Keeps secrets that live outside files out of what the program stores and shows: shell
// commands, clipboard copies and visited addresses. It builds on the file-content credential
// rule (`CredentialText`: key blocks, secret settings with a value, and the tokens of
// well-known shapes of `TokenShapes`) and adds the shapes of command lines and web addresses:
//   - an assignment, long option or header naming a secret, with its value: `GITHUB_TOKEN=…`,
//     `--password=…`, `--api-key …`, fish's `set -x API_TOKEN …`, `-H 'X-Api-Key: …'`;
//   - the same named like a key (`MAILGUN_KEY=`, `--master-key`, `GITLAB_PAT=`,
//     `SECRET_KEY_BASE=`) when its value is a token: one word of 16 or more characters that is
//     no path, address or placeholder;
//   - mysql's `-p<password>`, sshpass's and `docker login`'s `-p <password>`, the password of
//     curl's `-u user:password`, redis-cli's `-a <password>` and `--pass <password>`,
//     openssl's `-k <password>` and `-pass pass:<password>` (also `-passin`, `-passout`);
//   - an assignment quoted whole: `env 'DB_PASSWORD=…' ./app`;
//   - the credentials of an `Authorization:` header wherever it stands (a copied line too);
//   - all of these, and the settings of files, inside quoted arguments down to three levels:
//     `sh -c '…'`, `ssh host "…"`, `watch '…'`, `bash -c $'…'`, `echo 'key = value' >> file`,
//     `ssh jump "ssh db2 'mysql -p…'"`;
//   - an address's `user:password@` and the values of its token-like query parameters and
//     path parameters (`;jsessionid=…`).
// Pure; any thread. The cost is linear in the text whatever it holds: a few passes for each
// shape, and each search for a piece of an address, a setting or a header stops at its end
// (a copied log of a million addresses is read a few times over, not once for each address).
// `SecretCheckWork` counts the bytes read.
namespace mivora::SecretMasker {

// What a masked secret shows instead, whatever its length.
inline constexpr std::string_view kMask = "\u2022\u2022\u2022\u2022";

// The text with each secret replaced by `kMask` ("export GITHUB_TOKEN=••••"); the text itself
// when it holds none.
std::string masked(std::string text);

// Whether the text holds a secret of any shape above.
bool holdsSecret(std::string_view text);

// An address as it may be stored: without the password of its user part, or the user part
// when it is a token; without the path, query and fragment parameters whose key is token-like
// ("?q=a&access_token=x" → "?q=a", "/cart;jsessionid=x" → "/cart") or whose value holds a
// token; without a fragment that is a token; its path cut before the first piece that holds a
// token ("https://hooks.slack.com/services/T0/B0/x" → "https://hooks.slack.com/services/").
// Anything that is not an address with "://" comes back unchanged.
std::string storableAddress(std::string_view address);

// Whether a query parameter's key names a secret: "token", "access_token", "key", "api_key",
// "password", "sig", "code", "secret", "auth", "X-Amz-Signature", "session_id", "JSESSIONID",
// … (letter case ignored).
bool isTokenLikeKey(std::string_view key);

}  // namespace mivora::SecretMasker
