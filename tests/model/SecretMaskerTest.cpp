#include <gtest/gtest.h>

#include <string>

#include "NamedRows.h"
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

}  // namespace
}  // namespace mivora
