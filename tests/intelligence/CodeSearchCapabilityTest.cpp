#include <gtest/gtest.h>

#include "core/intelligence/CodeSearchCapability.h"
#include "core/model/StandInCapability.h"
#include "core/store/CodeChunker.h"
#include "model/TestSettings.h"
#include "store/StoreTestSupport.h"

namespace mivora {
namespace {

class CodeSearchCapabilityTest : public ::testing::Test {
 protected:
  CodeSearchCapabilityTest() {
    std::vector<IndexEntry> entries;
    for (int i = 0; i < 35; ++i) {
      IndexEntry entry = storetest::entry("/p/m" + std::to_string(i) + ".py");
      entry.code = CodeChunker::chunks("def tokenize_" + std::to_string(i) + "(text):\n    return text\n",
                                       "python", false);
      entries.push_back(std::move(entry));
    }
    store->upsert(entries, 1);
  }

  CodeSearchCapability capability(bool filesEnabled) {
    settings->setFilesEnabled(filesEnabled);
    return CodeSearchCapability(
        [this] {
          ++storeUses;
          return store;
        },
        [this] { return settings; });
  }

  static SearchIntent intentFor(std::vector<std::string> keywords) {
    return SearchIntent({.keywords = std::move(keywords)});
  }

  std::shared_ptr<MivoraStore> store = std::make_shared<MivoraStore>(std::nullopt);
  std::shared_ptr<UserSettings> settings = settingsWith();
  int storeUses = 0;
};

TEST_F(CodeSearchCapabilityTest, answersAtMostThirtyFilesUnderCode) {
  const auto rows = capability(true).fetchCandidates("ignored", intentFor({"tokenize"}), {}, {}, {});
  ASSERT_EQ(rows.size(), 30u);
  for (const auto& row : rows) {
    EXPECT_EQ(row.metadataValue("section"), "Code");
    EXPECT_EQ(row.metadataValue("why"), "code-use");
    EXPECT_LE(row.localScore(), 0.5);
  }
  EXPECT_EQ(capability(true).id(), "code_search");
  EXPECT_EQ(capability(true).displayName(), "Code & Symbol Search");
}

TEST_F(CodeSearchCapabilityTest, noIndexQueryWhenSwitchedOffOrWithoutTerms) {
  EXPECT_TRUE(capability(false).fetchCandidates("", intentFor({"tokenize"}), {}, {}, {}).empty());
  EXPECT_TRUE(capability(true).fetchCandidates("", intentFor({"?!", "a"}), {}, {}, {}).empty());
  EXPECT_TRUE(capability(true).fetchCandidates("", intentFor({}), {}, {}, {}).empty());
  EXPECT_EQ(storeUses, 0);
}

TEST_F(CodeSearchCapabilityTest, registrationTakesTheStandInsPlace) {
  CapabilityRegistry registry;
  const auto before = registry.allCapabilities();
  registerCodeSearchCapability(registry, [this] { return store; }, [this] { return settings; });
  const auto after = registry.allCapabilities();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_NE(dynamic_cast<const StandInCapability*>(before[3].get()), nullptr);
  EXPECT_NE(dynamic_cast<const CodeSearchCapability*>(after[3].get()), nullptr);
}

}  // namespace
}  // namespace mivora
