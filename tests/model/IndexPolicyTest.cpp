#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "NamedRows.h"
#include "core/model/IndexPolicy.h"
#include "model/LinkedFolder.h"
#include "model/TestSettings.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

std::string home() { return paths::home().string(); }

IndexPolicy excluding(std::vector<std::string> folders) {
  return IndexPolicy(folders, {}, IndexPolicy::defaultSensitivePatterns());
}

// --- Sensitive names ---

TEST(IndexPolicy, defaultSensitivePatternsAreTheTwentyFiveInOrder) {
  EXPECT_EQ(
      IndexPolicy::defaultSensitivePatterns(),
      (std::vector<std::string>{".env", ".env.*", "*.pem", "*.key", "*.p12", "*.pfx", "*.keystore",
                                "*.jks", "id_rsa*", "id_ed25519*", "id_ecdsa*", "*.kdbx", "*.ovpn",
                                ".npmrc", ".netrc", "*credentials*", "*secrets*", "*.secret",
                                "*password*", "*passwd*", "*credential*", "*secret*", "*.env",
                                ".pgpass", "*.gpg"}));
}

struct NameRow {
  const char* name;
  const char* fileName;
  bool hidden;
};

class DefaultSensitiveNames : public testing::TestWithParam<NameRow> {};

TEST_P(DefaultSensitiveNames, hideContentsOnlyOfMatchingNames) {
  EXPECT_EQ(IndexPolicy::defaultPolicy().hidesContent(GetParam().fileName), GetParam().hidden);
}

INSTANTIATE_TEST_SUITE_P(
    IndexPolicy, DefaultSensitiveNames,
    testing::Values(NameRow{"DotEnv", ".env", true}, NameRow{"DotEnvVariant", ".env.local", true},
                    NameRow{"Pem", "server.pem", true},
                    NameRow{"PemInUpperCase", "SERVER.PEM", true},
                    NameRow{"Key", "private.key", true}, NameRow{"P12", "cert.p12", true},
                    NameRow{"Pfx", "cert.pfx", true}, NameRow{"Keystore", "release.keystore", true},
                    NameRow{"Jks", "trust.jks", true}, NameRow{"RsaPublicKey", "id_rsa.pub", true},
                    NameRow{"Ed25519", "id_ed25519", true}, NameRow{"Ecdsa", "id_ecdsa.pub", true},
                    NameRow{"KeePass", "vault.kdbx", true}, NameRow{"OpenVpn", "work.ovpn", true},
                    NameRow{"Npmrc", ".npmrc", true}, NameRow{"Netrc", ".netrc", true},
                    NameRow{"CredentialsAnywhere", "aws-credentials.json", true},
                    NameRow{"SecretsAnywhere", "app-secrets.yaml", true},
                    NameRow{"SecretExtension", "token.secret", true},
                    NameRow{"StarMatchesLeadingDot", ".hidden.pem", true},
                    NameRow{"Passwords", "passwords.txt", true},
                    NameRow{"PasswordInUpperCase", "Wifi-PASSWORD.md", true},
                    NameRow{"Passwd", "my-passwd", true},
                    NameRow{"SingularCredentialUnderscored", "aws_credentials", true},
                    NameRow{"SingularCredential", "credential.txt", true},
                    NameRow{"ClientSecret", "client_secret.json", true},
                    NameRow{"SecretAsWord", "secret.txt", true},
                    NameRow{"EnvSuffix", "prod.env", true},
                    NameRow{"PgPass", ".pgpass", true},
                    NameRow{"Gpg", "backup.gpg", true},
                    NameRow{"Report", "report.pdf", false},
                    NameRow{"EnvironmentIsNotDotEnv", "environment.txt", false},
                    NameRow{"PassIsNoPassword", "pass.txt", false},
                    NameRow{"BoardingPass", "boarding-pass.png", false},
                    NameRow{"GpgInsideName", "gpg-guide.pdf", false},
                    NameRow{"KeyInsideName", "keys.txt", false}),
    rowName);

TEST(IndexPolicy, patternsAreLowerCasedAndEmptyOnesDropped) {
  const IndexPolicy policy({}, {}, {"*.PEM", "", "Report*"});
  EXPECT_EQ(policy.sensitivePatterns, (std::vector<std::string>{"*.pem", "report*"}));
  EXPECT_TRUE(policy.hidesContent("key.pem"));
  EXPECT_TRUE(policy.hidesContent("KEY.PEM"));
  EXPECT_TRUE(policy.hidesContent("REPORT.pdf"));
}

TEST(IndexPolicy, noPatternsHideNothing) {
  const IndexPolicy policy({}, {}, {""});
  EXPECT_TRUE(policy.sensitivePatterns.empty());
  EXPECT_FALSE(policy.hidesContent(".env"));
}

// --- Normalising paths ---

struct NormalizeRow {
  const char* name;
  const char* path;
  const char* normalized;
  bool underHome;  // `normalized` follows the home folder
};

class Normalize : public testing::TestWithParam<NormalizeRow> {};

TEST_P(Normalize, expandsTildeStandardisesAndDropsTrailingSlashes) {
  const NormalizeRow& row = GetParam();
  const std::string expected = row.underHome ? home() + row.normalized : row.normalized;
  EXPECT_EQ(IndexPolicy::normalize(row.path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    IndexPolicy, Normalize,
    testing::Values(NormalizeRow{"TildeAlone", "~", "", true},
                    NormalizeRow{"TildeAndTrailingSlash", "~/Projects/secret/", "/Projects/secret",
                                 true},
                    NormalizeRow{"TildeAndRepeatedSlashes", "~//cal//x", "/cal/x", true},
                    NormalizeRow{"RepeatedSeparators", "//a///b//", "/a/b", false},
                    NormalizeRow{"DotComponents", "/a/./b/.", "/a/b", false},
                    NormalizeRow{"DotDotInAbsolutePath", "/a/b/../c", "/a/c", false},
                    NormalizeRow{"DotDotAboveRoot", "/../a/../..", "/", false},
                    NormalizeRow{"RootStays", "/", "/", false},
                    NormalizeRow{"RootWithRepeatedSlashes", "///", "/", false},
                    NormalizeRow{"OtherUsersTildeStays", "~other/x", "~other/x", false},
                    NormalizeRow{"TildeInsideStays", "/a/~/b", "/a/~/b", false},
                    NormalizeRow{"DotDotInRelativePathStays", "a/../b/", "a/../b", false},
                    NormalizeRow{"NoSymbolicLinksResolved", "/no/such/link/..", "/no/such", false},
                    NormalizeRow{"Empty", "", "", false}),
    rowName);

TEST(IndexPolicy, pathFormsAddTheResolvedTargetOfALink) {
  const LinkedFolder linked;
  EXPECT_EQ(IndexPolicy::pathForms(linked.linkFromTilde() + "/"),
            (std::vector<std::string>{linked.link(), linked.target()}));
  EXPECT_EQ(IndexPolicy::pathForms(linked.target()), (std::vector<std::string>{linked.target()}));
}

TEST(IndexPolicy, pathFormsOfAMissingPathAreTheNormalisedPathAlone) {
  EXPECT_EQ(IndexPolicy::pathForms("~/missing//folder/"),
            (std::vector<std::string>{home() + "/missing/folder"}));
}

// --- Building a policy ---

TEST(IndexPolicy, storesEachFolderOncePerDistinctForm) {
  const LinkedFolder linked;
  const IndexPolicy policy = excluding(
      {linked.linkFromTilde(), linked.link() + "/", linked.target(), "", "~/Notes", "~/Notes/"});
  EXPECT_EQ(policy.excludedFolders,
            (std::vector<std::string>{linked.link(), linked.target(), home() + "/Notes"}));
}

TEST(IndexPolicy, defaultPolicyHasOnlyTheDefaultPatterns) {
  const IndexPolicy& policy = IndexPolicy::defaultPolicy();
  EXPECT_TRUE(policy.excludedFolders.empty());
  EXPECT_TRUE(policy.extraRoots.empty());
  EXPECT_EQ(policy.sensitivePatterns, IndexPolicy::defaultSensitivePatterns());
}

// --- Exclusion ---

// Writes out "{home}" as the home folder.
std::string withHome(std::string_view path) {
  std::string text(path);
  if (const auto at = text.find("{home}"); at != std::string::npos) text.replace(at, 6, home());
  return text;
}

struct ExclusionRow {
  const char* name;
  const char* path;
  bool excluded;
};

class Exclusion : public testing::TestWithParam<ExclusionRow> {};

TEST_P(Exclusion, coversTheFolderItsContentsAndLibraryPackages) {
  const IndexPolicy policy = excluding({"~/Projects/secret/"});
  EXPECT_EQ(policy.isExcluded(withHome(GetParam().path)), GetParam().excluded);
}

INSTANTIATE_TEST_SUITE_P(
    IndexPolicy, Exclusion,
    testing::Values(ExclusionRow{"TheFolderItself", "{home}/Projects/secret", true},
                    ExclusionRow{"AFileInside", "{home}/Projects/secret/a.txt", true},
                    ExclusionRow{"DeepInside", "{home}/Projects/secret/x/y/z.md", true},
                    ExclusionRow{"PrefixSharingFolder", "{home}/Projects/secret2", false},
                    ExclusionRow{"PrefixSharingFile", "{home}/Projects/secret.txt", false},
                    ExclusionRow{"OtherLetterCase", "{home}/Projects/Secret/a.txt", false},
                    ExclusionRow{"ParentFolder", "{home}/Projects", false},
                    ExclusionRow{"PhotosLibrary", "/media/Photos Library.photoslibrary", true},
                    ExclusionRow{"LibraryInMixedCase", "/media/Old.PhotosLibrary", true},
                    ExclusionRow{"PhotoLibraryWithTrailingSlash", "/media/a.photolibrary/", true},
                    ExclusionRow{"MusicLibrary", "/media/Music.musiclibrary", true},
                    ExclusionRow{"TvLibraryInUpperCase", "/media/TV.TVLIBRARY", true},
                    ExclusionRow{"FileInsideALibrary", "/media/a.photoslibrary/originals/b.jpg",
                                 false},
                    ExclusionRow{"LibraryWordWithoutDot", "/media/photoslibrary", false}),
    rowName);

TEST(IndexPolicy, excludingTheRootExcludesEveryPath) {
  const IndexPolicy policy = excluding({"/"});
  EXPECT_TRUE(policy.isExcluded("/"));
  EXPECT_TRUE(policy.isExcluded("/etc/hosts"));
}

struct SpellingRow {
  const char* name;
  const char* path;
  bool asPassed;  // `isExcluded` of the text as it stands
  bool anyForm;   // `excludesAnyFormOf`: the text as written or any of its forms
};

class OtherSpellings : public testing::TestWithParam<SpellingRow> {};

TEST_P(OtherSpellings, areSeenThroughByTheAnyFormTest) {
  const SpellingRow& row = GetParam();
  const IndexPolicy policy = excluding({"~/Projects/secret"});
  const std::string path = withHome(row.path);
  EXPECT_EQ(policy.isExcluded(path), row.asPassed);
  EXPECT_EQ(policy.excludesAnyFormOf(path), row.anyForm);
}

INSTANTIATE_TEST_SUITE_P(
    IndexPolicy, OtherSpellings,
    testing::Values(
        SpellingRow{"Plain", "{home}/Projects/secret/a.txt", true, true},
        SpellingRow{"Tilde", "~/Projects/secret/a.txt", false, true},
        SpellingRow{"RepeatedSeparators", "{home}//Projects//secret/a.txt", false, true},
        SpellingRow{"DotDotBackIn", "{home}/Projects/public/../secret/a.txt", false, true},
        SpellingRow{"DotComponent", "{home}/Projects/./secret/a.txt", false, true},
        SpellingRow{"DotDotBackOutStaysExcludedAsWritten", "{home}/Projects/secret/../public/a.txt", true, true},
        SpellingRow{"Outside", "~/Projects/public/a.txt", false, false}),
    rowName);

TEST(IndexPolicy, excludesAPathThroughEitherSideOfALink) {
  const LinkedFolder linked;
  std::ofstream(linked.target() + "/a.txt").put('x');  // only an existing file has a resolved form
  const IndexPolicy byLink = excluding({linked.linkFromTilde()});
  const IndexPolicy byTarget = excluding({linked.target()});
  for (const IndexPolicy* policy : {&byLink, &byTarget}) {
    EXPECT_TRUE(policy->excludesAnyFormOf(linked.link() + "/a.txt"));
    EXPECT_TRUE(policy->excludesAnyFormOf(linked.target() + "/a.txt"));
    EXPECT_TRUE(policy->excludesAnyFormOf(linked.linkFromTilde()));
  }
}

// --- From the settings ---

TEST(IndexPolicy, freshSettingsGiveTheDefaultPolicy) {
  EXPECT_EQ(IndexPolicy::fromSettings(*settingsWith()), IndexPolicy::defaultPolicy());
}

TEST(IndexPolicy, fromSettingsNormalisesTheStoredLists) {
  const auto settings = settingsWith({
      {"index_excluded_folders", std::vector<std::string>{"~/Private/", "", "~/Private"}},
      {"index_extra_folders",
       std::vector<std::string>{"~/Work/", "/srv//data/", "/srv/data", "", "relative"}},
      {"index_sensitive_patterns", std::vector<std::string>{"*.PEM", ""}},
  });
  const IndexPolicy policy = IndexPolicy::fromSettings(*settings);
  EXPECT_EQ(policy.excludedFolders, (std::vector<std::string>{home() + "/Private"}));
  EXPECT_EQ(policy.extraRoots,
            (std::vector<Url>{Url::fromFilePath(home() + "/Work"), Url::fromFilePath("/srv/data"),
                              Url::fromFilePath("/srv/data")}));
  EXPECT_EQ(policy.sensitivePatterns, (std::vector<std::string>{"*.pem"}));
}

TEST(IndexPolicy, anEmptyStoredPatternListHidesNothing) {
  const auto settings = settingsWith({{"index_sensitive_patterns", std::vector<std::string>{}}});
  EXPECT_FALSE(IndexPolicy::fromSettings(*settings).hidesContent(".env"));
}

}  // namespace
}  // namespace mivora
