#include <gtest/gtest.h>

#include <string>

#include "NamedRows.h"
#include "core/model/SecretMasker.h"

namespace mivora {
namespace {

const std::string kGithubToken = "ghp_" + std::string(36, 'a');
const std::string kMask(SecretMasker::kMask);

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
                "curl https://example.org/a?q=1#top"}),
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
                    ClipboardRow{"Sentence", "Forgot your password? Reset it here.", false},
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
        AddressRow{"NoAddress", "about:blank", "about:blank"}),
    rowName);

}  // namespace
}  // namespace mivora
