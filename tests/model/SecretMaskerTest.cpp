#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "NamedRows.h"
#include "core/model/CredentialText.h"
#include "core/model/SecretMasker.h"

namespace mivora {
namespace {

const std::string kGithubToken = "ghp_" + std::string(36, 'a');
const std::string kMask(SecretMasker::kMask);
// Well-known token shapes, made up.
const std::string kGitlabToken = "glpat-Xy7zQ2wLm9Kp4RtV8sNb";
const std::string kSlackBotToken = "xoxb-2048173645-5120938471620-Qm4rT8vWx2Yz6Ab0Cd3Ef5Gh";
const std::string kProjectKey = "sk-proj-Qm4rT8vWx2Yz6Ab0Cd3Ef5GhJk7Lm9Np1Rs_Tu-Vw";
const std::string kSlackWebhookPath = "T0A1B2C3D/B4E5F6G7H/abcdEFGHijklMNOPqrstUVWX";
const std::string kSlackWebhook = "https://hooks.slack.com/services/" + kSlackWebhookPath;
const std::string kJwt =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkFubiJ9"
    ".SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c";

struct MaskRow {
  const char* name;
  std::string text;
  std::string masked;
};

class SecretMaskerCommandTest : public testing::TestWithParam<MaskRow> {};

TEST_P(SecretMaskerCommandTest, masksTheSecretOfACommandLine) {
  EXPECT_EQ(SecretMasker::masked(GetParam().text), GetParam().masked);
  EXPECT_EQ(SecretMasker::holdsSecret(GetParam().text), GetParam().masked != GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SecretMaskerCommandTest,
    testing::Values(
        MaskRow{"ExportedToken", "export GITHUB_TOKEN=" + kGithubToken,
                "export GITHUB_TOKEN=" + kMask},
        MaskRow{"TokenOfAnyShape", "export NPM_TOKEN=abc123 && npm publish",
                "export NPM_TOKEN=" + kMask + " && npm publish"},
        MaskRow{"QuotedPassword", "PGPASSWORD='s3 cr3t' psql -h db",
                "PGPASSWORD='" + kMask + "' psql -h db"},
        MaskRow{"BareGithubToken", "gh auth login --with-token " + kGithubToken,
                "gh auth login --with-token " + kMask},
        MaskRow{"MysqlAttachedPassword", "mysql -uroot -phunter2 shop",
                "mysql -uroot -p" + kMask + " shop"},
        MaskRow{"MysqlPromptsForIt", "mysql -uroot -p shop", "mysql -uroot -p shop"},
        MaskRow{"MysqlLongOption", "mysqldump --password=hunter2 shop",
                "mysqldump --password=" + kMask + " shop"},
        MaskRow{"CurlUser", "curl -u ann:hunter2 https://api.example.org/",
                "curl -u ann:" + kMask + " https://api.example.org/"},
        MaskRow{"CurlUserAttached", "curl -uann:hunter2 example.org",
                "curl -uann:" + kMask + " example.org"},
        MaskRow{"CurlUserPrompts", "curl -u ann https://example.org/",
                "curl -u ann https://example.org/"},
        MaskRow{"CurlBearerHeader", "curl -H \"Authorization: Bearer abc.def\" https://x.org/",
                "curl -H \"Authorization: Bearer " + kMask + "\" https://x.org/"},
        MaskRow{"UrlWithPassword", "git clone https://ann:hunter2@git.example.org/team/repo.git",
                "git clone https://ann:" + kMask + "@git.example.org/team/repo.git"},
        MaskRow{"UrlWithTokenParameter", "wget 'https://x.org/f?id=7&access_token=abc'",
                "wget 'https://x.org/f?id=7&access_token=" + kMask + "'"},
        MaskRow{"SshpassPassword", "sshpass -p hunter2 ssh ann@host",
                "sshpass -p " + kMask + " ssh ann@host"},
        MaskRow{"DockerLogin", "docker login -u ann -p hunter2 registry.example.org",
                "docker login -u ann -p " + kMask + " registry.example.org"},
        MaskRow{"FishSetVariable", "set -gx API_TOKEN abc123", "set -gx API_TOKEN " + kMask},
        MaskRow{"TokenOption", "vault login --token s.abc", "vault login --token " + kMask},
        MaskRow{"ReferenceIsNoSecret", "export GITHUB_TOKEN=$(cat ~/.token)",
                "export GITHUB_TOKEN=$(cat ~/.token)"},
        MaskRow{"TokenFileIsNoSecret", "gh --token-file ~/.token", "gh --token-file ~/.token"},
        MaskRow{"PortIsNoPassword", "ssh -p 2222 ann@host", "ssh -p 2222 ann@host"},
        MaskRow{"PlainCommand", "git commit -m 'fix the password prompt'",
                "git commit -m 'fix the password prompt'"},
        MaskRow{"UrlWithoutSecrets", "curl https://example.org/a?q=1#top",
                "curl https://example.org/a?q=1#top"},
        MaskRow{"RedisCliPassword", "redis-cli -h cache1 -a Xq90Lm ping",
                "redis-cli -h cache1 -a " + kMask + " ping"},
        MaskRow{"RedisCliLongPassword", "redis-cli --pass Xq91Lm ping",
                "redis-cli --pass " + kMask + " ping"},
        MaskRow{"OpensslKey", "openssl enc -aes-256-cbc -k Xq92Lm -in a.txt -out a.enc",
                "openssl enc -aes-256-cbc -k " + kMask + " -in a.txt -out a.enc"},
        MaskRow{"OpensslPassArgument", "openssl pkcs12 -export -in c.pem -passout pass:Xq93Lm",
                "openssl pkcs12 -export -in c.pem -passout pass:" + kMask},
        MaskRow{"EnvQuotedAssignment", "env 'DB_PASSWORD=Xq94Lm' ./app",
                "env 'DB_PASSWORD=" + kMask + "' ./app"},
        MaskRow{"EnvQuotedAssignmentOfWords", "env \"DB_PASSWORD=Xq95 Lm\" ./app",
                "env \"DB_PASSWORD=" + kMask + "\" ./app"},
        MaskRow{"BareSlackToken", "notify --channel ops " + kSlackBotToken,
                "notify --channel ops " + kMask},
        MaskRow{"SlackWebhookAddress", "curl -d @msg.json " + kSlackWebhook,
                "curl -d @msg.json https://hooks.slack.com/services/" + kMask},
        MaskRow{"SessionIdInAddressPath", "curl 'https://shop.example.org/cart;jsessionid=5C4D3E'",
                "curl 'https://shop.example.org/cart;jsessionid=" + kMask + "'"},
        MaskRow{"RedisCliWithoutPasswordStays", "redis-cli -h cache1 -p 6380 ping",
                "redis-cli -h cache1 -p 6380 ping"},
        MaskRow{"OpensslPasswordFileStays", "openssl enc -d -aes-256-cbc -pass file:key.txt -in a",
                "openssl enc -d -aes-256-cbc -pass file:key.txt -in a"},
        MaskRow{"OpensslPasswordVariableStays", "openssl rsa -in k.pem -passin env:KEY_PASS",
                "openssl rsa -in k.pem -passin env:KEY_PASS"},
        MaskRow{"EnvPlainAssignmentStays", "env 'LANG=C' sort names.txt",
                "env 'LANG=C' sort names.txt"},
        MaskRow{"GitHashStays", "git show 3f2c1a9b8e7d6c5b4a3928170f6e5d4c3b2a1908",
                "git show 3f2c1a9b8e7d6c5b4a3928170f6e5d4c3b2a1908"},
        MaskRow{"PathParameterStays", "curl 'https://x.org/a;v=2/b?q=1'",
                "curl 'https://x.org/a;v=2/b?q=1'"},
        MaskRow{"NpmSettingStays", "npm_config_cache=/tmp/npm npm ci",
                "npm_config_cache=/tmp/npm npm ci"}),
    rowName);

// Variables and options named like a key (`*_KEY`, `-key`, `*_PAT`, `*_SECRET_*`) hold a
// secret when their value is a token: one word of 16 or more characters that is no path,
// address or placeholder.
class SecretMaskerKeyNameTest : public testing::TestWithParam<MaskRow> {};

TEST_P(SecretMaskerKeyNameTest, masksATokenNamedLikeAKey) {
  EXPECT_EQ(SecretMasker::masked(GetParam().text), GetParam().masked);
  EXPECT_EQ(SecretMasker::holdsSecret(GetParam().text), GetParam().masked != GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SecretMaskerKeyNameTest,
    testing::Values(
        MaskRow{"ExportedKey", "export MAILGUN_KEY=5e0b7c41d29a8f36b1c4e07d95a2f813",
                "export MAILGUN_KEY=" + kMask},
        MaskRow{"KeyOfAHerokuSetting", "heroku config:set SENDGRID_KEY=SG.aBcD1234eFgH5678iJkL",
                "heroku config:set SENDGRID_KEY=" + kMask},
        MaskRow{"FishKey", "set -gx MAILGUN_KEY 5e0b7c41d29a8f36b1c4e07d95a2f813",
                "set -gx MAILGUN_KEY " + kMask},
        MaskRow{"KeyOption", "meili --master-key 0123456789abcdef0123 --env production",
                "meili --master-key " + kMask + " --env production"},
        MaskRow{"KeyOptionWithEquals", "app --license-key=ABCD-EFGH-IJKL-MNOP-QRST",
                "app --license-key=" + kMask},
        MaskRow{"CamelCaseKey", "deploy.sh mapsKey=AIzaSyD3x9Q0w8vB7nM6",
                "deploy.sh mapsKey=" + kMask},
        MaskRow{"PersonalAccessToken", "export GITLAB_PAT=glpat-Xy7zQ2wLm9Kp4RtV8sNb",
                "export GITLAB_PAT=" + kMask},
        MaskRow{"SecretInsideTheName", "export SECRET_KEY_BASE=8f14e45fceea167a5a36dedd4bea2543",
                "export SECRET_KEY_BASE=" + kMask},
        MaskRow{"SecretAccessKey", "export AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCY",
                "export AWS_SECRET_ACCESS_KEY=" + kMask},
        MaskRow{"KeyHeader", "curl -H 'X-Api-Key: 5e0b7c41d29a8f36' https://api.example.org/v1",
                "curl -H 'X-Api-Key: " + kMask + "' https://api.example.org/v1"},
        MaskRow{"SubscriptionKeyHeader",
                "curl -H \"Ocp-Apim-Subscription-Key: 5e0b7c41d29a8f36b1c4\" https://x.org/",
                "curl -H \"Ocp-Apim-Subscription-Key: " + kMask + "\" https://x.org/"},
        MaskRow{"BearerHeaderLongOption",
                "curl --header 'Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.e30.x' https://x.org/",
                "curl --header 'Authorization: Bearer " + kMask + "' https://x.org/"},
        MaskRow{"BasicHeader", "curl -H \"Authorization: Basic YW5uOmh1bnRlcjI=\" https://x.org/",
                "curl -H \"Authorization: Basic " + kMask + "\" https://x.org/"},
        MaskRow{"KeyPathStays", "export SSH_KEY=~/.ssh/id_ed25519_deploy",
                "export SSH_KEY=~/.ssh/id_ed25519_deploy"},
        MaskRow{"KeyFileStays", "export TLS_KEY=certs/server-production.key",
                "export TLS_KEY=certs/server-production.key"},
        MaskRow{"ShortKeyValueStays", "export SORT_KEY=updated_at", "export SORT_KEY=updated_at"},
        MaskRow{"KeyPlaceholderStays", "export MAILGUN_KEY=${MAILGUN_KEY_PRODUCTION}",
                "export MAILGUN_KEY=${MAILGUN_KEY_PRODUCTION}"},
        MaskRow{"KeyWordsStay", "export GREETING_KEY='hello from the staging shell'",
                "export GREETING_KEY='hello from the staging shell'"},
        MaskRow{"PatInsideAWordStays", "export COMPAT=linux-compat-layer-enabled",
                "export COMPAT=linux-compat-layer-enabled"},
        MaskRow{"KeysOptionStays", "gpg --recv-keys 0x4AEE18F83AFDEB23",
                "gpg --recv-keys 0x4AEE18F83AFDEB23"}),
    rowName);

// A quoted argument is a command of its own (`sh -c '…'`, `ssh host "…"`, `watch '…'`,
// `bash -c $'…'`), also two levels down, and a setting in it ends at its closing quote.
class SecretMaskerQuotedCommandTest : public testing::TestWithParam<MaskRow> {};

TEST_P(SecretMaskerQuotedCommandTest, masksTheSecretOfAQuotedCommand) {
  EXPECT_EQ(SecretMasker::masked(GetParam().text), GetParam().masked);
  EXPECT_EQ(SecretMasker::holdsSecret(GetParam().text), GetParam().masked != GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SecretMaskerQuotedCommandTest,
    testing::Values(
        MaskRow{"MysqlOverSsh", "ssh db1 \"mysql -uroot -pXq81Lm shop -e 'select 1'\"",
                "ssh db1 \"mysql -uroot -p" + kMask + " shop -e 'select 1'\""},
        MaskRow{"PasswordVariableUnderSudoSh", "sudo sh -c 'PGPASSWORD=Xq82Lm psql -h db shop'",
                "sudo sh -c 'PGPASSWORD=" + kMask + " psql -h db shop'"},
        MaskRow{"CurlUserUnderWatch", "watch -n 5 'curl -u ann:Xq83Lm https://x.org/health'",
                "watch -n 5 'curl -u ann:" + kMask + " https://x.org/health'"},
        MaskRow{"SettingEchoedIntoAFile",
                "echo 'aws_secret_access_key = wJalrXUtnFEMI/K7MDENG' >> ~/.aws/credentials",
                "echo 'aws_secret_access_key = " + kMask + "' >> ~/.aws/credentials"},
        MaskRow{"TokenUnderBashC", "bash -c \"export GITHUB_TOKEN=abc123 && gh repo list\"",
                "bash -c \"export GITHUB_TOKEN=" + kMask + " && gh repo list\""},
        MaskRow{"BearerUnderKubectlSh",
                "kubectl exec web -- sh -c 'curl -H \"Authorization: Bearer Xq85Lm\" localhost'",
                "kubectl exec web -- sh -c 'curl -H \"Authorization: Bearer " + kMask +
                    "\" localhost'"},
        MaskRow{"MysqlPromptOverSshStays", "ssh db1 \"mysql -uroot -p shop\"",
                "ssh db1 \"mysql -uroot -p shop\""},
        MaskRow{"CommitMessageStays", "git commit -m 'ask for the password twice'",
                "git commit -m 'ask for the password twice'"},
        MaskRow{"ProseEchoedStays", "echo 'password: must be 8 characters long' > rules.txt",
                "echo 'password: must be 8 characters long' > rules.txt"},
        MaskRow{"PlainCommandOverSshStays", "ssh web1 \"tail -n 50 /var/log/nginx/error.log\"",
                "ssh web1 \"tail -n 50 /var/log/nginx/error.log\""},
        MaskRow{"AnsiCQuotedCommand", "bash -c $'PGPASSWORD=Xq96Lm psql -h db shop'",
                "bash -c $'PGPASSWORD=" + kMask + " psql -h db shop'"},
        MaskRow{"AnsiCQuotedCommandWithEscapes",
                "bash -c $'echo it\\'s up; PGPASSWORD=Xq97Lm psql'",
                "bash -c $'echo it\\'s up; PGPASSWORD=" + kMask + " psql'"},
        MaskRow{"TwoLevelsDown", "ssh jump \"ssh db2 'mysql -uroot -pXq98Lm shop'\"",
                "ssh jump \"ssh db2 'mysql -uroot -p" + kMask + " shop'\""},
        MaskRow{"MysqlPromptTwoLevelsDownStays", "ssh jump \"ssh db2 'mysql -uroot -p shop'\"",
                "ssh jump \"ssh db2 'mysql -uroot -p shop'\""},
        MaskRow{"AnsiCPrintfStays", "printf $'name\\tsize\\n'", "printf $'name\\tsize\\n'"}),
    rowName);

struct ClipboardRow {
  const char* name;
  std::string copied;
  bool credential;
};

class SecretMaskerClipboardTest : public testing::TestWithParam<ClipboardRow> {};

TEST_P(SecretMaskerClipboardTest, tellsACredentialCopyFromPlainText) {
  EXPECT_EQ(SecretMasker::holdsSecret(GetParam().copied), GetParam().credential);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SecretMaskerClipboardTest,
    testing::Values(ClipboardRow{"GithubToken", kGithubToken, true},
                    ClipboardRow{"AwsKeyId", "AKIAIOSFODNN7EXAMPLE", true},
                    ClipboardRow{"StripeKey", "sk_live_4eC39HqLyjWDarjtT1zdp7dc", true},
                    ClipboardRow{"PrivateKey", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\n", true},
                    ClipboardRow{"EnvLine", "DB_PASSWORD=hunter2", true},
                    ClipboardRow{"Command", "export GITHUB_TOKEN=abc123", true},
                    ClipboardRow{"AddressWithPassword", "https://ann:hunter2@example.org/", true},
                    ClipboardRow{"AuthorizationLine",
                                 "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.e30.sig", true},
                    ClipboardRow{"AwsSettingLine",
                                 "aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCY", true},
                    ClipboardRow{"ExportedKey", "export MAILGUN_KEY=5e0b7c41d29a8f36b1c4e07d95a2f8",
                                 true},
                    ClipboardRow{"GithubRefreshToken", "ghr_" + std::string(36, 'b'), true},
                    ClipboardRow{"GithubFineGrainedToken",
                                 "github_pat_11ABCDEFG0123456789_abcdefghijklmnopqrstuvwxyz", true},
                    ClipboardRow{"GitlabToken", kGitlabToken, true},
                    ClipboardRow{"SlackBotToken", kSlackBotToken, true},
                    ClipboardRow{"SlackUserToken", "xoxp-2048173645-5120938471620-Qm4rT8vWx2Yz",
                                 true},
                    ClipboardRow{"SlackWebhook", kSlackWebhook, true},
                    ClipboardRow{"ProjectKey", kProjectKey, true},
                    ClipboardRow{"OpenAiKey", "sk-Qm4rT8vWx2Yz6Ab0Cd3Ef5GhJk7Lm9Np1", true},
                    ClipboardRow{"AnthropicKey", "sk-ant-api03-Qm4rT8vWx2Yz6Ab0Cd3Ef5GhJk7Lm9Np1",
                                 true},
                    ClipboardRow{"AwsTemporaryKeyId", "ASIAY34FZKBOKMUTVV7A", true},
                    ClipboardRow{"GoogleKey", "AIzaSyD3x9Q0w8vB7nM6-Lk2Jh5Gf4Ds1Aq0Wz9", true},
                    ClipboardRow{"NpmToken", "npm_Qm4rT8vWx2Yz6Ab0Cd3Ef5GhJk7Lm9Np1Rs2", true},
                    ClipboardRow{"PypiToken",
                                 "pypi-AgEIcHlwaS5vcmcCJGQ4ZjM3YjA1LTM5ZDAtNDQxZi1hMGQw"
                                 "LTE2ZmYzNWE0",
                                 true},
                    ClipboardRow{"BareJwt", kJwt, true},
                    ClipboardRow{"JwtInASentence", "the token was " + kJwt + ".", true},
                    ClipboardRow{"SessionIdInAddressPath",
                                 "https://shop.example.org/cart;jsessionid=5C4D3E2F1A0B", true},
                    ClipboardRow{"Sentence", "Forgot your password? Reset it here.", false},
                    ClipboardRow{"GitHash", "3f2c1a9b8e7d6c5b4a3928170f6e5d4c3b2a1908", false},
                    ClipboardRow{"Uuid", "123e4567-e89b-12d3-a456-426614174000", false},
                    ClipboardRow{"SkInProse", "scikit-learn is sk- in docs; sk-learn too", false},
                    ClipboardRow{"KebabNameAfterSk", "sk-fading-circle-loading-animation-wide",
                                 false},
                    ClipboardRow{"AddressWithPathParameter", "https://x.org/a;v=2/b?q=1", false},
                    ClipboardRow{"TimeZone", "TZ=Asia/Kolkata date", false},
                    ClipboardRow{"SlackDocsAddress", "https://api.slack.com/messaging/webhooks",
                                 false},
                    ClipboardRow{"SlackPlaceholder", "xoxb-your-bot-token", false},
                    ClipboardRow{"JwtHeaderAlone", "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9", false},
                    ClipboardRow{"DottedBase64", "eyJhbGciOi.eyJzdWIiOi.c2lnbmF0dXJl", false},
                    ClipboardRow{"AuthorizationProse", "Authorization: required for every call",
                                 false},
                    ClipboardRow{"Address", "https://example.org/docs?page=2", false},
                    ClipboardRow{"Code", "let total = price * count;", false}),
    rowName);

struct AddressRow {
  const char* name;
  std::string address;
  std::string stored;
};

class SecretMaskerAddressTest : public testing::TestWithParam<AddressRow> {};

TEST_P(SecretMaskerAddressTest, dropsTokenLikeParametersBeforeStoring) {
  EXPECT_EQ(SecretMasker::storableAddress(GetParam().address), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SecretMaskerAddressTest,
    testing::Values(
        AddressRow{"AccessToken", "https://x.org/cb?state=1&access_token=abc",
                   "https://x.org/cb?state=1"},
        AddressRow{"OnlySecrets", "https://x.org/reset?token=abc&sig=def", "https://x.org/reset"},
        AddressRow{"KeysOfManyNames",
                   "https://x.org/a?key=1&api_key=2&password=3&code=4&secret=5&auth=6&q=7",
                   "https://x.org/a?q=7"},
        AddressRow{"SignedStorageLink",
                   "https://b.example.org/f.pdf"
                   "?X-Amz-Credential=a&X-Amz-Signature=b&X-Amz-Expires=60",
                   "https://b.example.org/f.pdf?X-Amz-Expires=60"},
        AddressRow{"TokenInFragment", "https://app.example.org/#access_token=abc&token_type=bearer",
                   "https://app.example.org/#token_type=bearer"},
        AddressRow{"PasswordInUserPart", "ftp://ann:hunter2@files.example.org/pub",
                   "ftp://ann@files.example.org/pub"},
        AddressRow{"PlainFragmentStays", "https://x.org/docs?page=2#install",
                   "https://x.org/docs?page=2#install"},
        AddressRow{"LookalikeKeysStay", "https://x.org/s?keyword=a&monkey=b&codec=c",
                   "https://x.org/s?keyword=a&monkey=b&codec=c"},
        AddressRow{"SessionIds",
                   "https://shop.example.org/cart?session_id=9f8e&sessionId=7a6b&JSESSIONID=5c4d"
                   "&PHPSESSID=3e2f&item=4",
                   "https://shop.example.org/cart?item=4"},
        AddressRow{"OtherIdsStay", "https://x.org/watch?video_id=a1&user-id=7",
                   "https://x.org/watch?video_id=a1&user-id=7"},
        AddressRow{"SessionIdInPath", "https://shop.example.org/cart;jsessionid=5C4D3E?item=4",
                   "https://shop.example.org/cart?item=4"},
        AddressRow{"SessionIdInAPathSegment",
                   "https://x.org/app;jsessionid=5C4D3E/view;v=2;phpsessid=9A8B?id=1",
                   "https://x.org/app/view;v=2?id=1"},
        AddressRow{"SlackWebhook", kSlackWebhook, "https://hooks.slack.com/services/"},
        AddressRow{"JwtInPath", "https://app.example.org/verify/" + kJwt + "/done",
                   "https://app.example.org/verify/"},
        AddressRow{"TokenAsAValue", "https://x.org/run?q=1&t=" + kSlackBotToken,
                   "https://x.org/run?q=1"},
        AddressRow{"TokenInPlainFragment", "https://x.org/#" + kJwt, "https://x.org/"},
        AddressRow{"TokenAsUser", "https://" + kGitlabToken + "@gitlab.example.org/team/repo.git",
                   "https://gitlab.example.org/team/repo.git"},
        AddressRow{"PathParameterStays", "https://x.org/a;v=2/b?q=1", "https://x.org/a;v=2/b?q=1"},
        AddressRow{"HashAndUuidStay",
                   "https://x.org/commit/3f2c1a9b8e7d6c5b4a3928170f6e5d4c3b2a1908"
                   "?run=123e4567-e89b-12d3-a456-426614174000",
                   "https://x.org/commit/3f2c1a9b8e7d6c5b4a3928170f6e5d4c3b2a1908"
                   "?run=123e4567-e89b-12d3-a456-426614174000"},
        AddressRow{"NoAddress", "about:blank", "about:blank"}),
    rowName);

// The pieces that secrets, commands and addresses are made of, for texts made at random: nested
// addresses, parameters of every kind, settings, headers, tokens and key blocks, and what
// stands between them.
constexpr std::string_view kPieces[] = {
    "https://", "http://", "ftp://", "://", "example.org", "ann:hunter2@",
    "glpat-Xy7zQ2wLm9Kp4RtV8sNb@",
    "/", "/a", "/login", "?", "#", "&", ";", "=", ":", ",", "}", ".", "-", "_", " ", "  ", "\t",
    "\n", "'", "\"", "$'", "(", "[", ")", ">", "page=2", "q=1", "token=abc", "access_token=xyz",
    "api_key=k", "sig=s", "session_id=9f", "JSESSIONID=5c", ";jsessionid=5C4D", "X-Amz-Signature=b",
    "keyword=a", "key[]=x", "p_a_s_s=1", "code", "v=2", "next=", "redirect_uri=", "curl ",
    "-u ann:pw ", "mysql -pX ", "sshpass -p pw ", "docker login -p pw ", "redis-cli -a pw ",
    "openssl enc -k pw ", "-pass pass:pw ", "set -x API_TOKEN ", "export GITHUB_TOKEN=",
    "MAILGUN_KEY=", "--password=", "--api-key ", "env 'DB_PASSWORD=a b' ", "sh -c '", "ssh h \"",
    "Authorization: Bearer ", "authorization:", "Proxy-Authorization: Basic ", "X-Api-Key: ",
    "password = ", "password: ", "secret=", "\"password\": \"", "getPassword()", "args.password",
    "new_password", "null", "-----BEGIN RSA PRIVATE KEY-----", "-----END RSA PRIVATE KEY-----",
    "-----", "ghp_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
    "xoxb-2048173645-5120938471620-Qm4rT8vWx2Yz",
    "sk-", "sk-proj-", "eyJ", "eyJhbGciOiJIUzI1NiJ9", ".eyJzdWIiOiIxMjM0NTY3ODkwIn0",
    ".SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV", "hooks.slack.com/services/", "T0A1B2C3D/B4E5F6G7H/abcd",
    "AKIAIOSFODNN7EXAMPLE", "....", "///", "Qm4rT8vWx2Yz6Ab0Cd3Ef5Gh", "abc", "12345", "${X}",
    "<pw>", "~/.ssh/id", "C:\\\\dir"};
// The pieces of query keys.
constexpr std::string_view kKeyPieces[] = {
    "session", "_", "-", ".", "id", "token", "[]", "pass", "KEY", "Sig", "credentials", "x", "api",
    "Amz", "client", "secret", "auth", "code", "jwt", "otp", "sess", "ID", "word", "Signature"};

template <std::size_t N>
std::string madeOf(const std::string_view (&pieces)[N], std::size_t most, std::mt19937_64& random) {
  std::string text;
  for (std::size_t count = 1 + random() % most; count > 0; --count) {
    std::string piece(pieces[random() % N]);
    if (random() % 5 == 0) {
      for (char& c : piece) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    text += piece;
  }
  return text;
}

std::uint64_t digestOf(std::string_view text, std::uint64_t digest = 14695981039346656037ULL) {
  for (const char c : text) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return digest ^ 0xff;
}

// One digest of every answer the check gives for the text and the key.
std::uint64_t answersDigest(const std::string& text, const std::string& key) {
  std::uint64_t digest = digestOf(SecretMasker::masked(text));
  digest = digestOf(SecretMasker::holdsSecret(text) ? "holds" : "none", digest);
  digest = digestOf(SecretMasker::storableAddress(text), digest);
  digest = digestOf(CredentialText::holdsCredential(text) ? "credential" : "none", digest);
  std::vector<CredentialText::SecretSpan> spans = CredentialText::secretSpans(text);
  std::ranges::sort(spans, {}, [](const auto& span) { return std::pair(span.begin, span.end); });
  for (const auto& span : spans) {
    digest = digestOf(std::to_string(span.begin) + "-" + std::to_string(span.end), digest);
  }
  digest = digestOf(SecretMasker::isTokenLikeKey(text) ? "key" : "none", digest);
  return digestOf(SecretMasker::isTokenLikeKey(key) ? "key" : "none", digest);
}

// The digests of the answers for the texts made from seed 77, taken before the check was made
// linear in the text.
constexpr std::uint64_t kAnswerDigests[] = {
    0x14294e26b9d6d648ULL, 0x17d2572e17d4a8dcULL, 0x4c4cbfc3625e267bULL, 0x83c311d8d4ec949aULL,
    0xf5df55e24f29c319ULL, 0x16e8149d2ee3f4f4ULL, 0x273582e9fa24ea2dULL, 0x22ee759ff294a9a2ULL,
    0xa1f8f6d9782cdd0cULL, 0x7cc9114c202e067dULL, 0x03c9c60ed44cfc27ULL, 0xbff47fff7dafb2e1ULL,
    0x53f58ec7969459d7ULL, 0xbd61f491def9d9cfULL, 0x0986ed9637a03f0fULL, 0x62c3e319f9960da9ULL,
    0xe4825dd2782b439fULL, 0xe0b19b792b16d101ULL, 0x24100dea421c407dULL, 0x8abc402432e48ea5ULL,
    0xc666e088fef48cd4ULL, 0x16c96d5d44822d3cULL, 0xb37873f9e5c1c6cbULL, 0x6af83ff309baa590ULL,
    0x372100bd40cd9c42ULL, 0x4f4c662c24cbbb05ULL, 0x0c7e025a2b82ac21ULL, 0x386e9e7e2dc3ef99ULL,
    0x9818776295d74c55ULL, 0x94733844e328724fULL, 0xc0f459cbbe11a7f5ULL, 0x7020ba6ed8f69eeaULL,
    0xb1960e1bb8560534ULL, 0x458d9a89b1f4d91bULL, 0x61207714dcf0f282ULL, 0x401a20117c2bf2cdULL,
    0x2ebc31a825db5438ULL, 0x756e9be202c290c0ULL, 0xb568d57504672c89ULL, 0x69d1b2d291042c5dULL,
    0xbafe03847364f59fULL, 0x732dca347bacc808ULL, 0xd3d057b888125b8dULL, 0x9a489df3fe9ff121ULL,
    0x82f822be926c4299ULL, 0xa470799ea049b4f7ULL, 0xaf129bf64caf8709ULL, 0x4e68b6c3bc50cec0ULL,
    0x548f37517eff9d64ULL, 0xca9ed6baa8026589ULL, 0x351b55b522f86db3ULL, 0xc923fda71f081959ULL,
    0x638da772f2542344ULL, 0x6a6189e3f15a9f79ULL, 0x246495e89850ee89ULL, 0x6219a45dcbc7b649ULL,
    0x0ee0f2a595f7dac9ULL, 0x050fc98242fc23b7ULL, 0xe19404db88855653ULL, 0xf7e99935d79f5505ULL,
    0x36a3744799fe2ac9ULL, 0x8ecad679750e553eULL, 0x7d9aa112210a60b0ULL, 0x3872298aa511f99bULL,
    0x4dc20e039100012eULL, 0x7dfbc6596b51dd88ULL, 0xaffb5fa1fce42760ULL, 0xd6cd4af31ca76554ULL,
    0x5dfa59f8e2fba1a9ULL, 0x0c72d994ea035e4cULL, 0xc4a4dc3d9cfff880ULL, 0x17a666ff4412bd27ULL,
    0x342597afa0efc6ebULL, 0xd1b77d7f13802cf9ULL, 0x06b3867695b6f81dULL, 0x569f1b83a1582f71ULL,
    0xe249ccd5fcfb252aULL, 0x418393c05754a6e5ULL, 0xd6bb90dc7f9405cbULL, 0x301c403fc1f8aa87ULL,
    0x591be92259930647ULL, 0x495dbb648727d023ULL, 0xc07f323a6a67d2a4ULL, 0x784d2a4e22f57157ULL,
    0x51846d985b4db81eULL, 0x93eba295a814c70eULL, 0x99d8870125a1522bULL, 0xf91587e4ed200e0aULL,
    0x1d8cda90de74685bULL, 0x1450c78f4b95fd56ULL, 0x98d7ccc0b444bcf7ULL, 0x654d35eb6aab8901ULL,
    0xdd2316d54f8a6ef9ULL, 0x163cbd8f360095f9ULL, 0xc71bbdc4f4146bddULL, 0x3a19b8efa310d9f4ULL,
    0xd48ad0a974f5c5b3ULL, 0x790686e067ae006bULL, 0x879037d31f0dfeffULL, 0x25f15773263800baULL,
    0x51cebfe0c41ee2f2ULL, 0x437dacd1a1950918ULL, 0xb30ed37dce798653ULL, 0x67dac3707ef9e054ULL,
    0x6440a3d09cc3f032ULL, 0x169b1fab54fea825ULL, 0xafaff0af5df1193dULL, 0xc66a04227e9328e3ULL,
    0x474ed59c4292d9f2ULL, 0xe93e67ab0e6a801aULL, 0x13ebbb72dd64a8b3ULL, 0xeab9d7a26c42a9f6ULL,
    0x3fcab99b4ba047d2ULL, 0x0970affa07c6d37fULL, 0x65e751b871896929ULL, 0x14289925af2aaf8bULL,
    0xf0754090f84895b5ULL, 0x302f7674c50e2451ULL, 0xfb115ca3498ee1fdULL, 0xf39ff4cf14df85eaULL,
    0x908ab618e16883a9ULL, 0x4bcfd9b0db6a1cd0ULL, 0x1fb1f6ad963ee918ULL, 0xe8d28ef0eba99433ULL,
    0x1bdec4125cc1ff28ULL, 0xee38d6d4ca51ee68ULL, 0xef92d685cdfce2aeULL, 0xfd0d9ed8dc9b1812ULL,
    0x0d946fa02ba3b859ULL, 0x6a2786267d280e4fULL, 0x1bb257c865945f05ULL, 0x897ad7460ed10e89ULL,
    0xce21de60b9a4673aULL, 0xcd9e7b2390d74639ULL, 0xbcfbe702bde197ecULL, 0xef83318ee5bfc559ULL,
    0x027368f8b3f0c39fULL, 0xdb9e06a95c6b2d5dULL, 0x5aebac84784771d8ULL, 0x6871fd2caa8c798dULL,
    0x1e2ee0d3c34d77ccULL, 0x15b15346c63dd6eeULL, 0x574197ce46e5ef7bULL, 0x96353ae9d58105fbULL,
    0x06146e1af40719d1ULL, 0xb62d1e5f8155cab7ULL, 0x8fdc7e2afad17349ULL, 0x7b510228083a2a4fULL,
    0x6872f44c30a12a5cULL, 0xf8eef40a7c956d77ULL, 0xacf3f4fc0de698c0ULL, 0xa5714c293c2a252fULL,
    0x28b206710be2795dULL, 0x61822f19c9ee78c0ULL, 0xae5ae96b4b92d500ULL, 0x7c641587b83d643dULL,
    0x0da2e51625752d93ULL, 0xaf88b0b4e2dfe1efULL, 0xcd4610388a31ce77ULL, 0x12e825ae019c4d7eULL,
    0xff064e822505b747ULL, 0x3272e35119a633c6ULL, 0x4535b53b63d862a1ULL, 0x1b879f64aa7e31e9ULL,
    0x8c1debc78ae119e8ULL, 0xe545a936e9692cb5ULL, 0x472d6738bb6fed6fULL, 0xc57419e346759dffULL,
    0xca86603de0ca0b0bULL, 0x1b5eacefdce5febfULL, 0x858c3c39ee11832eULL, 0x0ec219ab7d65e949ULL,
    0x135bbb4a18d34750ULL, 0x42741f7b2adcf214ULL, 0x7acb42a77b321139ULL, 0x4c9c3bcdc23a96dcULL,
    0x78a82183be15b75dULL, 0x845858d01158bcbbULL, 0x504f8afeb52f4975ULL, 0x5c91301d772d32b3ULL,
    0x17e8cf10f84a59faULL, 0xc9f5ae738b9b7fd5ULL, 0x6bd8f703cdaa95daULL, 0xc729eb938eecd845ULL,
    0x71d93b80f84971f0ULL, 0x97c7514764bdb513ULL, 0x4aa43c507117a487ULL, 0x3ac107613909fb4dULL,
    0x51d708ee5e761499ULL, 0x34f5e3b4fd501fefULL, 0xb483165945f01013ULL, 0xc07caf0ef747019cULL,
    0x413280165d1e4429ULL, 0x69b7c8504f8dcb1eULL, 0xac9bbe758a700b4dULL, 0xd8d786a3f99714ffULL,
    0x6ce750d3e5c9ed94ULL, 0x3c84a02b595a2c8dULL, 0xc39f360848ad59d3ULL, 0x45e21e64d4284704ULL,
    0x7196608c9b6bf399ULL, 0x51498fc237ff0ce3ULL, 0xc508c32a59405287ULL, 0x52cc451195bd70abULL,
    0xf65f717418cb7030ULL, 0xe6733bc418c5c699ULL, 0x1877b097426d76e1ULL, 0x1d5168c2825c67d4ULL,
    0xdeb4fa0ec7d95e56ULL, 0x120656d8e1609acfULL, 0x79e35e2d74f79a8eULL, 0x1fff6d0cdc8ba725ULL,
    0x54408621d0c02c0eULL, 0x820acbb79943e52eULL, 0x076d0d9f381670f2ULL, 0xbb948c7173ee83dfULL,
    0xeb656f1f1e985031ULL, 0x8b4a46891293b0bdULL, 0xc57bb8d38bc5b863ULL, 0x18fbc579d68bd155ULL,
    0xc0778717b5c616b9ULL, 0x2f260958d2afdc91ULL, 0xcb1bb365c46e0a91ULL, 0x2f26731da6f15713ULL,
    0x3012a493955419f9ULL, 0x7b3515f2d1999cedULL, 0x2c66c3b3f441f887ULL, 0x40e4aa9520f33c7aULL,
    0x9492324fe5db5db3ULL, 0xe8787f2f27cd48f1ULL, 0xc78dca57080bbed9ULL, 0xd3805c1cbf370256ULL,
    0xd0b16fc2c0fd96e4ULL, 0xad5e98fab46b38bdULL, 0x2498dfd32db5cfa4ULL, 0xd34a06a86c702175ULL,
    0x6b87fae505248af9ULL, 0xe8830eddc1764b62ULL, 0x130d7ace82f4acd4ULL, 0x2e4b973b1f9a307cULL,
    0x68ffbc544e0d1476ULL, 0x599bb68c24a455fcULL, 0x780126a3bcf63e51ULL, 0xecc46f3197e74524ULL,
    0xd6aae388e67b09d5ULL, 0x2de76aec0864ec9bULL, 0x826d52c95877eed4ULL, 0x3ef125c73b36c841ULL,
    0xe274ce4da4e0ea1dULL, 0xe11de4cbde58859fULL, 0x9a7dd302bfa84111ULL, 0x1867194de6bf1639ULL,
    0x8e21ad44943188e8ULL, 0x9ddedc79e82cbd8fULL, 0x34fa99c7c12b2e9bULL, 0x8a2722e55d012829ULL};

TEST(SecretMaskerCorpus, answersTextsMadeAtRandomAsBefore) {
  std::mt19937_64 random(77);
  for (std::size_t index = 0; index < std::size(kAnswerDigests); ++index) {
    const std::string text = madeOf(kPieces, 24, random);
    const std::string key = madeOf(kKeyPieces, 6, random);
    const std::uint64_t digest = answersDigest(text, key);
    EXPECT_EQ(digest, kAnswerDigests[index])
        << "text " << index << ": \"" << text << "\" masked as \""
        << SecretMasker::masked(text) << "\", key \"" << key << "\"";
  }
}

}  // namespace
}  // namespace mivora
