#include <gtest/gtest.h>

#include "core/capture/CapturePrivacyLexicon.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

constexpr const char* kFourLists = R"({
  "prohibitedBundleFragments": ["KeyChain", "com.Example.Vault"],
  "prohibitedTitleFragments": ["Secret"],
  "screenSharingOwners": ["Screen Sharing"],
  "screenSharingTitleFragments": ["is sharing"]
})";

TEST(CapturePrivacyLexicon, entriesAreLowerCasedWhenLoaded) {
  const auto lexicon = CapturePrivacyLexicon::fromJson(kFourLists);
  ASSERT_TRUE(lexicon);
  EXPECT_EQ(lexicon->prohibitedBundleFragments,
            (std::vector<std::string>{"keychain", "com.example.vault"}));
  EXPECT_EQ(lexicon->prohibitedTitleFragments, std::vector<std::string>{"secret"});
  EXPECT_EQ(lexicon->screenSharingOwners, std::vector<std::string>{"screen sharing"});
}

TEST(CapturePrivacyLexicon, anyFaultInTheFileGivesAllFourBuiltInLists) {
  for (const char* faulty : {R"({"prohibitedBundleFragments": [], "prohibitedTitleFragments": [],
            "screenSharingOwners": []})",
                             R"({"prohibitedBundleFragments": [1], "prohibitedTitleFragments": [],
            "screenSharingOwners": [], "screenSharingTitleFragments": []})",
                             "not json", "[]"}) {
    EXPECT_FALSE(CapturePrivacyLexicon::fromJson(faulty)) << faulty;
  }
  storetest::ScratchFolder bundle;
  EXPECT_EQ(CapturePrivacyLexicon::load(MivoraResources::Bundle(bundle.path())),
            CapturePrivacyLexicon::builtIn());
  bundle.write("lexicon/privacy.json", "{\"prohibitedBundleFragments\": [\"x\"]}");
  EXPECT_EQ(CapturePrivacyLexicon::load(MivoraResources::Bundle(bundle.path())),
            CapturePrivacyLexicon::builtIn());
  bundle.write("lexicon/privacy.json", kFourLists);
  EXPECT_EQ(CapturePrivacyLexicon::load(MivoraResources::Bundle(bundle.path())),
            CapturePrivacyLexicon::fromJson(kFourLists));
}

}  // namespace
}  // namespace mivora
