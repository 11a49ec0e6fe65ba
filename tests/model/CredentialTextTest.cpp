#include <gtest/gtest.h>

#include <string>

#include "NamedRows.h"
#include "core/model/CredentialText.h"

namespace mivora {
namespace {

struct CredentialRow {
  const char* name;
  std::string text;
  bool holds;
};

class CredentialTextTest : public testing::TestWithParam<CredentialRow> {};

TEST_P(CredentialTextTest, tellsCredentialsFromTextThatMentionsThem) {
  EXPECT_EQ(CredentialText::holdsCredential(GetParam().text), GetParam().holds) << GetParam().text;
}

const std::string kGithubBody(36, 'a');

INSTANTIATE_TEST_SUITE_P(
    Rows, CredentialTextTest,
    testing::Values(
        CredentialRow{"RsaKeyBlock", "-----BEGIN RSA PRIVATE KEY-----\nMIIEow\n", true},
        CredentialRow{"OpenSshKeyBlock", "x\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n", true},
        CredentialRow{"PgpKeyBlock", "-----BEGIN PGP PRIVATE KEY BLOCK-----\n", true},
        CredentialRow{"PasswordInEnv", "USER=ann\npassword=hunter2\n", true},
        CredentialRow{"PrefixedPasswordInEnv", "export DB_PASSWORD=s3cr3t # prod\n", true},
        CredentialRow{"PasswordInJson", R"({"user": "ann", "password": "x"})", true},
        CredentialRow{"PasswordInYaml", "db:\n  password: hunter2\n  port: 5432\n", true},
        CredentialRow{"ApiKeyInIni", "[service]\napi_key = 0f9c2a71\n", true},
        CredentialRow{"ClientSecretInJson", "{\"client_secret\":\"abc\",\"id\":1}", true},
        CredentialRow{"QuotedPasswordInCode", "password = \"correct horse battery\"\n", true},
        CredentialRow{"PasswordHoldingItsSettingsWord", "password = MySecret2024\n", true},
        CredentialRow{"YamlPasswordHoldingItsSettingsWord", "db:\n  db_password: Password123\n",
                      true},
        CredentialRow{"JsonSecretHoldingItsSettingsWord", R"({"client_secret": "secretABC9"})",
                      true},
        CredentialRow{"AwsSecretAccessKeyWithSpaces",
                      "[default]\naws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCY\n",
                      true},
        CredentialRow{"SecretAccessKeyInJson", R"({"secretAccessKey": "wJalrXUtnFEMI"})", true},
        CredentialRow{"GithubToken", "token ghp_" + kGithubBody + "\n", true},
        CredentialRow{"GithubServerToken", "ghs_" + kGithubBody, true},
        CredentialRow{"GithubFineGrainedToken",
                      "github_pat_11ABCDEFG0123456789_abcdefghijklmnopqrstuvwxyz", true},
        CredentialRow{"StripeLiveKey", "stripe: sk_live_4eC39HqLyjWDarjtT1zdp7dc\n", true},
        CredentialRow{"AwsAccessKeyId", "id AKIAIOSFODNN7EXAMPLE here", true},
        CredentialRow{"ProseAboutPasswords", "Forgot your password? Reset your password here.",
                      false},
        CredentialRow{"PasswordWithNoValue", "password=\nuser=ann\n", false},
        CredentialRow{"PasswordAtTheEnd", "password=", false},
        CredentialRow{"FlagInDocs", "Usage: login --password <value>\n", false},
        CredentialRow{"FlagWithPlaceholder", "login --password=<your-password>\n", false},
        CredentialRow{"EmptyJsonPassword", R"({"password": ""})", false},
        CredentialRow{"NullJsonPassword", R"({"password": null})", false},
        CredentialRow{"ProseAfterColon", "Password: must be at least 8 characters long.\n", false},
        CredentialRow{"EnvironmentReference", "DB_PASSWORD=${DB_PASSWORD}\n", false},
        CredentialRow{"CodeReadingAnArgument", "password = args.password\nsecret = load();\n",
                      false},
        CredentialRow{"LabelsOfALoginForm",
                      R"({"password": "Password", "forgot_password": "Forgot your password?"})",
                      false},
        CredentialRow{"DottedReference", "password = self.config.password\n", false},
        CredentialRow{"CalledName", "password = getPassword()\n", false},
        CredentialRow{"VariableNamedAfterTheSetting", "    password = new_password\n", false},
        CredentialRow{"EnvironmentLookup", "password = os.environ[\"PASSWORD\"]\n", false},
        CredentialRow{"AngledPlaceholder", "password: <password>\n", false},
        CredentialRow{"QuotedPlaceholder", "db_password: \"${DB_PASSWORD}\"\n", false},
        CredentialRow{"LabelOfOneWord", "  password: \"Password:\"\n", false},
        CredentialRow{"LabelEndingASentence", R"({"password": "Passwort vergessen?"})", false},
        CredentialRow{"TypedField", "  val password: String,\n  password: str\n", false},
        CredentialRow{"LabelInCode", "label=\"Password:\", hint=\"x\")\n", false},
        CredentialRow{"GitlabTokenInNotes", "gitlab: glpat-Xy7zQ2wLm9Kp4RtV8sNb\n", true},
        CredentialRow{"SlackTokenInConfig", "slack = xoxb-2048173645-5120938471620-Qm4rT8vWx2\n",
                      true},
        CredentialRow{"SlackWebhookInScript",
                      "curl -d @m.json "
                      "https://hooks.slack.com/services/T0A1B2C3D/B4E5F6G7H/abcdEFGH",
                      true},
        CredentialRow{"ProjectKeyInNotes", "sk-proj-Qm4rT8vWx2Yz6Ab0Cd3Ef5GhJk7Lm9Np1\n", true},
        CredentialRow{"JwtInAFixture",
                      "t = eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0"
                      ".SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c\n",
                      true},
        CredentialRow{"GitHashAndUuid",
                      "3f2c1a9b8e7d6c5b4a3928170f6e5d4c3b2a1908\n"
                      "123e4567-e89b-12d3-a456-426614174000\n",
                      false},
        CredentialRow{"SlackAndSkInProse", "use an xoxb-your-token; pip install sk-learn\n", false},
        CredentialRow{"ShortGithubPrefix", "ghp_abc and sk_live_ in the docs", false},
        CredentialRow{"AwsPrefixInsideAWord", "xAKIAIOSFODNN7EXAMPLE", false},
        CredentialRow{"KeyBlockOfACertificate", "-----BEGIN CERTIFICATE-----\nMIID\n", false},
        CredentialRow{"PublicKeyBlock", "-----BEGIN PUBLIC KEY-----\n", false},
        CredentialRow{"Empty", "", false}),
    rowName);

TEST(CredentialText, manyNearMissesInOneTextAreNoCredential) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "password:\"ghp_akia-----begin ";
  EXPECT_FALSE(CredentialText::holdsCredential(text));
  EXPECT_TRUE(CredentialText::holdsCredential(text + "\npassword=hunter2"));
}

}  // namespace
}  // namespace mivora
