#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/model/MivoraResources.h"
#include "core/runtime/Fatal.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

// A fresh prefix with bin/ for the executable; each test lays out bundles inside it.
class MivoraResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mivora-resources-XXXXXX").string();
    prefix_ = mkdtemp(pattern.data());
    fs::create_directories(binFolder());
  }
  void TearDown() override {
    MivoraResources::setBundle(std::nullopt);
    fs::remove_all(prefix_);
  }

  fs::path binFolder() const { return prefix_ / "bin"; }
  fs::path installedBundle() const {
    return prefix_ / "share/mivora" / MivoraResources::kBundleName;
  }
  fs::path buildBundle() const { return binFolder() / MivoraResources::kBundleName; }

  static void writeFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "{}";
  }

  MivoraResources::Bundle locateForExecutableInBin() const {
    return MivoraResources::locate(MivoraResources::candidateFolders(binFolder()));
  }

  fs::path prefix_;
};

TEST_F(MivoraResourcesTest, findsTheBundleBesideTheExecutable) {
  fs::create_directories(buildBundle());
  EXPECT_EQ(locateForExecutableInBin().folder(), buildBundle());
}

TEST_F(MivoraResourcesTest, prefersTheInstalledLayoutToTheBuildTree) {
  fs::create_directories(buildBundle());
  fs::create_directories(installedBundle());
  EXPECT_EQ(locateForExecutableInBin().folder(), installedBundle());
}

TEST_F(MivoraResourcesTest, aFileWithTheBundleNameIsNoBundle) {
  writeFile(installedBundle());
  fs::create_directories(buildBundle());
  EXPECT_EQ(locateForExecutableInBin().folder(), buildBundle());
}

TEST_F(MivoraResourcesTest, noBundleAnywhereIsFatal) {
  try {
    locateForExecutableInBin();
    FAIL() << "a missing bundle was accepted";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "unable to find bundle named Mivora_Mivora");
  }
}

TEST_F(MivoraResourcesTest, looksFilesUpByNameExtensionAndSubfolder) {
  writeFile(buildBundle() / "lexicon/query-words.json");
  writeFile(buildBundle() / "requirements-viza.txt");
  const auto bundle = locateForExecutableInBin();

  EXPECT_EQ(bundle.url("query-words", "json", "lexicon"),
            buildBundle() / "lexicon/query-words.json");
  EXPECT_EQ(bundle.url("requirements-viza", "txt"), buildBundle() / "requirements-viza.txt");
  EXPECT_EQ(bundle.url("requirements-viza.txt", ""), buildBundle() / "requirements-viza.txt");
}

TEST_F(MivoraResourcesTest, aMissingFileInsideTheBundleHasNoLocation) {
  writeFile(buildBundle() / "lexicon/query-words.json");
  fs::create_directories(buildBundle() / "lexicon/routes.json");
  const auto bundle = locateForExecutableInBin();

  EXPECT_EQ(bundle.url("temporal", "json", "lexicon"), std::nullopt);
  EXPECT_EQ(bundle.url("query-words", "json"), std::nullopt) << "found outside its subfolder";
  EXPECT_EQ(bundle.url("routes", "json", "lexicon"), std::nullopt) << "a folder is no file";
}

TEST_F(MivoraResourcesTest, theProgramBundleIsTheOneBesideTheTestExecutable) {
  MivoraResources::setBundle(std::nullopt);
  const auto bundle = MivoraResources::bundle();
  EXPECT_EQ(bundle.folder(), paths::executableFolder() / MivoraResources::kBundleName);
  EXPECT_EQ(MivoraResources::bundle(), bundle);
}

TEST_F(MivoraResourcesTest, aReplacedProgramBundleIsKeptUntilReset) {
  fs::create_directories(installedBundle());
  MivoraResources::setBundle(MivoraResources::Bundle(installedBundle()));
  fs::remove_all(installedBundle());
  EXPECT_EQ(MivoraResources::bundle().folder(), installedBundle());
}

}  // namespace
}  // namespace mivora
