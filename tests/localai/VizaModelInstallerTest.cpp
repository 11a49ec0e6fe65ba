#include "core/localai/VizaModelInstaller.h"

#include <gtest/gtest.h>

#include <string>

#include "NamedRows.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

constexpr std::string_view kIdentifier = "orvanta/test-model";

// A manifest as the manifest tool writes it, for the one model.
std::string manifestFor(const std::string& files) {
  return R"({"models": [{"identifier": "orvanta/test-model", "revision": "r1",
      "baseURL": "https://models.example.org/test-model/", "license": "apache-2.0",
      "files": [)" + files + "]}]}";
}

const std::string kThreeFiles =
    R"({"path": "config.json", "sizeBytes": 20, "sha256": null},
       {"path": "vocab.txt", "sizeBytes": 5, "unknown": true},
       {"path": "weights/model.safetensors", "sizeBytes": 100,
        "sha256": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"})";

class VizaModelInstallerTest : public testing::Test {
 protected:
  VizaModelInstallerTest()
      : config_(std::string(kIdentifier), "1", QuantizationMode::int8, scratch_ / "models/test") {}

  VizaModelInstaller installerWith(const std::string& manifest) const {
    return VizaModelInstaller(scratch_.write("viza-model-manifest.json", manifest), {});
  }
  void writeModelFiles() const {
    scratch_.write("models/test/config.json", std::string(20, 'c'));
    scratch_.write("models/test/vocab.txt", "a\nb\nc");
    scratch_.write("models/test/weights/model.safetensors", std::string(100, 'w'));
  }

  const storetest::ScratchFolder scratch_;
  const VizaModelConfiguration config_;
};

TEST_F(VizaModelInstallerTest, everyListedFilePresentIsInstalledWithTheFoldersSize) {
  writeModelFiles();
  scratch_.write("models/test/.cache/extra", "1234");  // not listed, still counted
  const auto installer = installerWith(manifestFor(kThreeFiles));
  EXPECT_EQ(installer.checkStatus(config_),
            (ModelInstallStatus{.isInstalled = true, .diskSizeBytes = 129,
                                .localPath = config_.localPath, .config = config_,
                                .offlineReady = true}));
  EXPECT_TRUE(installer.verifyInstalled(config_));
  const auto manifest = installer.loadManifest();
  ASSERT_TRUE(manifest);
  const ModelManifestEntry* entry = manifest.value().entry(config_);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->files[0].sha256, std::nullopt);
  EXPECT_EQ(entry->files[2].sizeBytes, 100);
  EXPECT_EQ(ModelManifest::decode(manifest.value().encode().dump()).value(), manifest.value());
}

TEST_F(VizaModelInstallerTest, aMissingFileIsNotInstalledYetCountsWhatIsThere) {
  writeModelFiles();
  std::filesystem::remove(config_.localPath / "vocab.txt");
  const auto installer = installerWith(manifestFor(kThreeFiles));
  const ModelInstallStatus status = installer.checkStatus(config_);
  EXPECT_FALSE(status.isInstalled);
  EXPECT_FALSE(status.offlineReady);
  EXPECT_EQ(status.diskSizeBytes, 120);
  const auto verified = installer.verifyInstalled(config_);
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error(), VizaModelError::notInstalled(config_));
}

TEST_F(VizaModelInstallerTest, anEntryWithoutFilesIsInstalledOnceItsFolderExists) {
  const auto installer = installerWith(manifestFor(""));
  EXPECT_FALSE(installer.checkStatus(config_).isInstalled);
  scratch_.folder("models/test");
  EXPECT_TRUE(installer.checkStatus(config_).isInstalled);
}

struct ManifestRow {
  const char* name;
  std::string manifest;  // "" : no manifest file at all
  VizaModelError::Kind error;
};

class BadManifest : public VizaModelInstallerTest,
                    public testing::WithParamInterface<ManifestRow> {};

// Whatever is wrong with the manifest, the model reads as not installed, size 0.
TEST_P(BadManifest, readsAsNotInstalled) {
  const ManifestRow& row = GetParam();
  writeModelFiles();
  const VizaModelInstaller installer =
      row.manifest.empty() ? VizaModelInstaller(scratch_ / "no-such-manifest.json", {})
                           : installerWith(row.manifest);
  const ModelInstallStatus status = installer.checkStatus(config_);
  EXPECT_FALSE(status.isInstalled);
  EXPECT_EQ(status.diskSizeBytes, 0);
  EXPECT_FALSE(installer.verifyInstalled(config_));
  const auto manifest = installer.loadManifest();
  if (row.error == VizaModelError::Kind::notInstalled) {
    EXPECT_TRUE(manifest) << "it decodes, but names no file of this model";
  } else {
    ASSERT_FALSE(manifest);
    EXPECT_EQ(manifest.error().kind, row.error) << manifest.error().description();
  }
}

INSTANTIATE_TEST_SUITE_P(
    VizaModelInstaller, BadManifest,
    testing::Values(
        ManifestRow{"Unreadable", "", VizaModelError::Kind::manifestUnreadable},
        ManifestRow{"NotJson", "models: [config.json]", VizaModelError::Kind::manifestMalformed},
        ManifestRow{"TopLevelArray", "[]", VizaModelError::Kind::manifestMalformed},
        ManifestRow{"NoModelsKey", R"({"entries": []})", VizaModelError::Kind::manifestMalformed},
        ManifestRow{"ModelWithoutLicense",
                    R"({"models": [{"identifier": "orvanta/test-model", "revision": "r1",
                        "baseURL": "https://example.org/", "files": []}]})",
                    VizaModelError::Kind::manifestMalformed},
        ManifestRow{"FileWithoutSize", manifestFor(R"({"path": "config.json"})"),
                    VizaModelError::Kind::manifestMalformed},
        ManifestRow{"SizeAsText", manifestFor(R"({"path": "config.json", "sizeBytes": "20"})"),
                    VizaModelError::Kind::manifestMalformed},
        ManifestRow{"FractionalSize", manifestFor(R"({"path": "config.json", "sizeBytes": 2.5})"),
                    VizaModelError::Kind::manifestMalformed},
        // Numbers beyond a double's range are refused by the parser itself.
        ManifestRow{"SizeBeyondADouble",
                    manifestFor(R"({"path": "config.json", "sizeBytes": 1e400})"),
                    VizaModelError::Kind::manifestMalformed},
        ManifestRow{"FourHundredDigitSize",
                    manifestFor(R"({"path": "config.json", "sizeBytes": )" + std::string(400, '9') +
                                "}"),
                    VizaModelError::Kind::manifestMalformed},
        ManifestRow{"HugeNumberElsewhere",
                    R"({"models": [], "generated": -1e400})", VizaModelError::Kind::manifestMalformed},
        ManifestRow{"OtherModelOnly",
                    R"({"models": [{"identifier": "orvanta/other", "revision": "r1",
                        "baseURL": "https://example.org/", "license": "mit", "files": []}]})",
                    VizaModelError::Kind::notInstalled}),
    rowName);

TEST_F(VizaModelInstallerTest, aListedPathLeavingTheFolderIsNeverPresent) {
  writeModelFiles();
  const auto installer =
      installerWith(manifestFor(R"({"path": "../test/config.json", "sizeBytes": 20})"));
  EXPECT_FALSE(installer.checkStatus(config_).isInstalled);
}

TEST(VizaModelManifest, modelRelativePaths) {
  EXPECT_TRUE(isModelRelativePath("config.json"));
  EXPECT_TRUE(isModelRelativePath("onnx/model.onnx"));
  for (const char* path : {"", "/etc/passwd", "../x", "a/../b", "./a", "a//b", "a/"}) {
    EXPECT_FALSE(isModelRelativePath(path)) << path;
  }
}

TEST(VizaModelInstaller, folderSizeOfNothingIsZero) {
  EXPECT_EQ(VizaModelInstaller::calculateDirectorySize("/nonexistent/viza"), 0);
}

}  // namespace
}  // namespace mivora
