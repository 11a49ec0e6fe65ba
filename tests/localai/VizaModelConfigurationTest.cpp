#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "NamedRows.h"
#include "core/localai/QuantizationMode.h"
#include "core/localai/VizaModelConfiguration.h"
#include "model/TestSettings.h"
#include "platform/ScopedEnvironment.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

fs::path modelsFolder() {
  return fs::path(std::getenv("XDG_DATA_HOME")) / "Mivora" / "models" / "viza";
}

TEST(VizaModelConfiguration, presetsDifferInSizeAndPrecisionAndLiveInTheModelsFolder) {
  const auto& compact = VizaModelConfiguration::compact();
  const auto& standard = VizaModelConfiguration::standard();
  EXPECT_EQ(compact.quantization, QuantizationMode::int4);
  EXPECT_EQ(standard.quantization, QuantizationMode::fp16);
  EXPECT_EQ(compact.version, "1");
  EXPECT_EQ(standard.version, "1");
  EXPECT_NE(compact, standard);
  EXPECT_EQ(VizaModelConfiguration::compact(), compact);
  for (const auto* preset : {&compact, &standard}) {
    const auto slash = preset->identifier.find('/');
    ASSERT_NE(slash, std::string::npos) << preset->identifier;  // owner/name
    EXPECT_EQ(preset->localPath, modelsFolder() / preset->identifier.substr(0, slash) /
                                     preset->identifier.substr(slash + 1));
  }
}

TEST(VizaModelConfiguration, presetsFollowTheDataFolderWhenItMoves) {
  const fs::path before = VizaModelConfiguration::compact().localPath;
  const platformtest::ScopedEnvironment moved("XDG_DATA_HOME", "/moved/data");
  EXPECT_EQ(VizaModelConfiguration::compact().localPath,
            "/moved/data/Mivora/models/viza" / fs::path(kCompactModelIdentifier));
  EXPECT_EQ(VizaModelConfiguration::standard().localPath,
            "/moved/data/Mivora/models/viza" / fs::path(kStandardModelIdentifier));
  EXPECT_NE(VizaModelConfiguration::compact().localPath, before);
}

TEST(VizaModelConfiguration, preferredFollowsTheSettingAtEachRead) {
  const auto settings = settingsWith();
  EXPECT_EQ(VizaModelConfiguration::preferred(*settings), VizaModelConfiguration::compact());
  settings->setVizaPreferredModelIsStandard(true);
  EXPECT_EQ(VizaModelConfiguration::preferred(*settings), VizaModelConfiguration::standard());
  settings->setVizaPreferredModelIsStandard(false);
  EXPECT_EQ(VizaModelConfiguration::preferred(*settings), VizaModelConfiguration::compact());
}

TEST(VizaModelConfiguration, anExplicitFolderIsKept) {
  const VizaModelConfiguration given("owner/name", "2", QuantizationMode::int8, "/models/here");
  EXPECT_EQ(given.localPath, fs::path("/models/here"));
  const VizaModelConfiguration computed("owner/name", "2", QuantizationMode::int8);
  EXPECT_EQ(computed.localPath, modelsFolder() / "owner" / "name");
}

TEST(VizaModelConfiguration, jsonKeepsItsKeysInOrderAndComesBackEqual) {
  const VizaModelConfiguration configuration("owner/name", "1", QuantizationMode::int8,
                                             "/tmp/a model%");
  const auto json = toJson(configuration);
  EXPECT_EQ(json.dump(),
            R"({"identifier":"owner/name","version":"1","quantization":"int8",)"
            R"("localPath":"file:///tmp/a%20model%25"})");
  EXPECT_EQ(configurationFromJson(nlohmann::json::parse(json.dump())), configuration);
}

struct RefusedRow {
  const char* name;
  const char* json;
};

class RefusedConfiguration : public testing::TestWithParam<RefusedRow> {};

TEST_P(RefusedConfiguration, decodesToNothing) {
  EXPECT_FALSE(configurationFromJson(nlohmann::json::parse(GetParam().json)));
}

INSTANTIATE_TEST_SUITE_P(
    VizaModelConfiguration, RefusedConfiguration,
    testing::Values(
        RefusedRow{"unknownQuantization",
                   R"({"identifier":"a/b","version":"1","quantization":"bf16","localPath":"file:///m"})"},
        RefusedRow{"noIdentifier", R"({"version":"1","quantization":"fp16","localPath":"file:///m"})"},
        RefusedRow{"noVersion", R"({"identifier":"a/b","quantization":"fp16","localPath":"file:///m"})"},
        RefusedRow{"noQuantization", R"({"identifier":"a/b","version":"1","localPath":"file:///m"})"},
        RefusedRow{"noFolder", R"({"identifier":"a/b","version":"1","quantization":"fp16"})"},
        RefusedRow{"relativeFolder",
                   R"({"identifier":"a/b","version":"1","quantization":"fp16","localPath":"m"})"},
        RefusedRow{"notAnObject", R"(["a/b","1","fp16","file:///m"])"}),
    rowName);

TEST(QuantizationMode, textFormsAndMultipliers) {
  EXPECT_EQ(allCases<QuantizationMode>().size(), 3U);
  EXPECT_EQ(enumFromString<QuantizationMode>("int4"), QuantizationMode::int4);
  EXPECT_FALSE(enumFromString<QuantizationMode>("bf16"));
  EXPECT_EQ(nlohmann::json(QuantizationMode::fp16).dump(), R"("fp16")");
  EXPECT_EQ(nlohmann::json("int8").get<QuantizationMode>(), QuantizationMode::int8);
  EXPECT_THROW(nlohmann::json("int2").get<QuantizationMode>(), nlohmann::json::exception);
  EXPECT_DOUBLE_EQ(memoryMultiplier(QuantizationMode::fp16), 1.0);
  EXPECT_DOUBLE_EQ(memoryMultiplier(QuantizationMode::int8), 0.55);
  EXPECT_DOUBLE_EQ(memoryMultiplier(QuantizationMode::int4), 0.32);
}

}  // namespace
}  // namespace mivora
