#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "NamedRows.h"
#include "core/localai/VizaModelInstaller.h"
#include "localai/LoopbackServer.h"
#include "localai/TestInstallServices.h"
#include "platform/Checksum.h"
#include "platform/ScopedEnvironment.h"
#include "platform/linux/CurlFileDownloader.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using localaitest::Fault;
using localaitest::LoopbackServer;
using Progress = ModelDownloadProgress;
using ErrorKind = VizaModelError::Kind;

std::string patternBytes(std::size_t count, int seed) {
  std::string bytes(count, '\0');
  for (std::size_t index = 0; index < count; ++index) {
    bytes[index] = static_cast<char>((index * 31 + seed) % 251);
  }
  return bytes;
}

// A model's folder as path → contents, to see that a failed download left it as it was.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream stream(entry.path(), std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    files[fs::relative(entry.path(), folder).string()] = contents.str();
  }
  return files;
}

struct ServedFile {
  std::string path;
  std::string body;
  Fault fault = {};
  // The manifest's digest; none writes the true one.
  std::optional<std::string> sha256 = std::nullopt;
};

class ModelDownloadTest : public testing::Test {
 protected:
  ModelDownloadTest() {
    fs::create_directories(scratch / "tmp");
  }

  // Serves the files and writes a manifest listing them for the configuration.
  VizaModelInstaller installerFor(const std::vector<ServedFile>& files,
                                  std::optional<std::string> baseURL = std::nullopt) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& file : files) {
      server.serve("/models/" + file.path, file.body, file.fault);
      list.push_back({{"path", file.path},
                      {"sha256", file.sha256.value_or(sha256Hex(file.body))},
                      {"sizeBytes", file.body.size()}});
    }
    return installerWith({{"models",
                           {{{"identifier", config.identifier},
                             {"revision", "r1"},
                             {"baseURL", baseURL.value_or(server.url("/models/"))},
                             {"license", "apache-2.0"},
                             {"files", list}}}}});
  }
  VizaModelInstaller installerWith(const nlohmann::json& manifest) {
    return VizaModelInstaller(scratch.write("manifest.json", manifest.dump()), install);
  }
  bool stagingLeft() const {
    for (const auto& entry : fs::directory_iterator(scratch / "tmp")) {
      if (entry.path().filename().string().starts_with("viza-download-")) return true;
    }
    return false;
  }
  ErrorKind failure(const VizaModelInstaller& installer) {
    const auto result = installer.downloadModel(config, record);
    EXPECT_FALSE(result.ok());
    return result.ok() ? ErrorKind::notInstalled : result.error().kind;
  }

  storetest::ScratchFolder scratch;
  platformtest::ScopedEnvironment temporaryFolder{"TMPDIR", (scratch / "tmp").c_str()};
  LoopbackServer server;
  VizaModelConfiguration config{"orvanta/test-model", "1", QuantizationMode::fp16,
                                scratch / "models/orvanta/test-model"};
  std::vector<Progress> reports;
  InstallServices install = localaitest::testInstallServices(std::make_shared<CurlFileDownloader>(
      FileDownloader::Limits{.idleTimeout = std::chrono::seconds(1)}));
  ModelDownloadProgressHandler record = [this](const Progress& report) {
    reports.push_back(report);
  };
};

TEST_F(ModelDownloadTest, downloadsVerifiesAndInstallsEveryFileWithItsProgress) {
  const std::string big = patternBytes(3 << 20, 1);
  const std::string configJson = "{\"hidden_size\": 32}";
  const std::string poolingJson = "{\"mean\": true}";
  const std::int64_t configSize = configJson.size();
  const auto installer = installerFor({{"config.json", configJson},
                                       {"1_Pooling/config.json", poolingJson},
                                       {"model.safetensors", big, {.drip = true}}});
  const auto status = installer.downloadModel(config, record);
  ASSERT_TRUE(status.ok()) << status.error().description();
  EXPECT_TRUE(status.value().isInstalled);
  EXPECT_EQ(status.value().diskSizeBytes,
            std::int64_t(configJson.size() + poolingJson.size() + big.size()));
  EXPECT_EQ(snapshot(config.localPath).at("model.safetensors"), big);
  EXPECT_EQ(snapshot(config.localPath).at("1_Pooling/config.json"), poolingJson);

  const std::int64_t size = big.size();
  ASSERT_GE(reports.size(), 2u + 3 * 3);
  EXPECT_EQ(reports.front(), Progress::starting());
  EXPECT_EQ(reports.back(), Progress::installed());
  EXPECT_EQ(reports[1], Progress::downloading("config.json", 1, 3, 0, configSize));
  EXPECT_EQ(reports[2], Progress::downloading("config.json", 1, 3, configSize, configSize));
  EXPECT_EQ(reports[3], Progress::verifying("config.json"));
  const auto bigStart = std::find(reports.begin(), reports.end(),
                                  Progress::downloading("model.safetensors", 3, 3, 0, size));
  ASSERT_NE(bigStart, reports.end());
  const auto verifying =
      std::find(bigStart, reports.end(), Progress::verifying("model.safetensors"));
  ASSERT_NE(verifying, reports.end());
  EXPECT_EQ(*(verifying - 1), Progress::downloading("model.safetensors", 3, 3, size, size));
  EXPECT_LE(verifying - bigStart - 2, 3) << "running reports of the 3 MiB file";
  EXPECT_FALSE(stagingLeft());
}

TEST_F(ModelDownloadTest, aWrongDigestOnTheThirdOfFiveLeavesTheModelFolderAsItWas) {
  scratch.write("models/orvanta/test-model/config.json", "old config");
  scratch.write("models/orvanta/test-model/notes/kept.txt", "not in the manifest");
  const auto before = snapshot(config.localPath);
  std::vector<ServedFile> files;
  for (int index = 1; index <= 5; ++index) {
    files.push_back({"file" + std::to_string(index) + ".bin", patternBytes(1000, index)});
  }
  files[2].sha256 = std::string(64, 'a');
  const auto result = installerFor(files).downloadModel(config, record);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), VizaModelError::checksumMismatch("file3.bin"));
  EXPECT_EQ(snapshot(config.localPath), before);
  EXPECT_FALSE(stagingLeft());
  EXPECT_EQ(server.requests().size(), 3u);
}

struct TransferFaultRow {
  const char* name;
  Fault fault;
  std::optional<std::string> sha256;
  ErrorKind kind;
};

class ModelDownloadTransferFault : public ModelDownloadTest,
                                   public testing::WithParamInterface<TransferFaultRow> {};

TEST_P(ModelDownloadTransferFault, failsAndInstallsNothing) {
  const auto& row = GetParam();
  const std::string body = patternBytes(200'000, 7);
  const auto installer = installerFor({{"config.json", "{}"},
                                       {"model.safetensors", body, row.fault, row.sha256}});
  EXPECT_EQ(failure(installer), row.kind);
  EXPECT_FALSE(fs::exists(config.localPath));
  EXPECT_FALSE(stagingLeft());
  EXPECT_FALSE(installer.checkStatus(config).isInstalled);
}

INSTANTIATE_TEST_SUITE_P(
    VizaModelInstaller, ModelDownloadTransferFault,
    testing::Values(
        TransferFaultRow{"NotFound", {.status = 404}, std::nullopt, ErrorKind::transferFailed},
        TransferFaultRow{"ServerError", {.status = 500}, std::nullopt, ErrorKind::transferFailed},
        TransferFaultRow{"Truncated", {.truncateAfter = 1000}, std::nullopt,
                         ErrorKind::transferFailed},
        // One byte, then nothing (see CurlFileDownloaderTest's stalled row).
        TransferFaultRow{"StalledBeyondOneSecond", {.stallAfter = 1}, std::nullopt,
                         ErrorKind::transferFailed},
        TransferFaultRow{"WrongBytes", {.wrongBody = "<html>captive portal</html>"}, std::nullopt,
                         ErrorKind::checksumMismatch},
        TransferFaultRow{"DigestInCapitals", {},
                         "4A6F0D1C0E4E8F5C5E1D2B3A4958677685949A3B2C1D0E0F1A2B3C4D5E6F7A8B",
                         ErrorKind::checksumMismatch},
        TransferFaultRow{"EmptyDigest", {}, "", ErrorKind::checksumMismatch}),
    rowName);

TEST_F(ModelDownloadTest, aDigestInCapitalsOfTheRightBytesStillMismatches) {
  const std::string body = "weights";
  std::string upper = sha256Hex(body);
  for (auto& digit : upper) digit = static_cast<char>(std::toupper(digit));
  EXPECT_EQ(failure(installerFor({{"model.safetensors", body, {}, upper}})),
            ErrorKind::checksumMismatch);
}

struct RefusedRow {
  const char* name;
  nlohmann::json file;
  std::string baseURL;  // "{server}" is the loopback server's address
};

class ModelDownloadRefusedManifest : public ModelDownloadTest,
                                     public testing::WithParamInterface<RefusedRow> {};

TEST_P(ModelDownloadRefusedManifest, isRefusedBeforeAnyTransfer) {
  const auto& row = GetParam();
  std::string baseURL = row.baseURL;
  if (const auto at = baseURL.find("{server}"); at != std::string::npos) {
    baseURL.replace(at, 8, server.url(""));
  }
  const auto installer = installerWith({{"models",
                                         {{{"identifier", config.identifier},
                                           {"revision", "r1"},
                                           {"baseURL", baseURL},
                                           {"license", "mit"},
                                           {"files", {row.file}}}}}});
  const auto result = installer.downloadModel(config, record);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().kind == ErrorKind::manifestUnavailable ||
              result.error().kind == ErrorKind::manifestMalformed)
      << result.error().description();
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(fs::exists(config.localPath));
}

const nlohmann::json kDigest = std::string(64, 'a');

INSTANTIATE_TEST_SUITE_P(
    VizaModelInstaller, ModelDownloadRefusedManifest,
    testing::Values(
        RefusedRow{"NoDigest", {{"path", "a.bin"}, {"sizeBytes", 1}}, "{server}/m/"},
        RefusedRow{"AbsolutePath", {{"path", "/etc/a.bin"}, {"sha256", kDigest}, {"sizeBytes", 1}},
                   "{server}/m/"},
        RefusedRow{"ParentFolder",
                   {{"path", "../escape.bin"}, {"sha256", kDigest}, {"sizeBytes", 1}},
                   "{server}/m/"},
        RefusedRow{"PlainHttpElsewhere", {{"path", "a.bin"}, {"sha256", kDigest}, {"sizeBytes", 1}},
                   "http://example.org/m/"},
        RefusedRow{"OtherScheme", {{"path", "a.bin"}, {"sha256", kDigest}, {"sizeBytes", 1}},
                   "ftp://example.org/m/"},
        RefusedRow{"NegativeSize", {{"path", "a.bin"}, {"sha256", kDigest}, {"sizeBytes", -1}},
                   "{server}/m/"},
        RefusedRow{"MissingSize", {{"path", "a.bin"}, {"sha256", kDigest}}, "{server}/m/"},
        RefusedRow{"SizeAsText", {{"path", "a.bin"}, {"sha256", kDigest}, {"sizeBytes", "1"}},
                   "{server}/m/"}),
    rowName);

TEST_F(ModelDownloadTest, aBaseAddressWithoutSlashRunsIntoThePath) {
  const auto installer = installerFor({{"config.json", "{}"}}, server.url("/models"));
  EXPECT_EQ(failure(installer), ErrorKind::transferFailed);
  EXPECT_EQ(server.requests(), std::vector<std::string>{"/modelsconfig.json"});
}

TEST_F(ModelDownloadTest, fileAddressesInstallToo) {
  const auto source = scratch.write("hub/vocab.txt", "[PAD]\nbudget\n");
  const auto installer = installerWith(
      {{"models",
        {{{"identifier", config.identifier},
          {"revision", "r1"},
          {"baseURL", "file://" + source.parent_path().string() + "/"},
          {"license", "mit"},
          {"files", {{{"path", "vocab.txt"}, {"sha256", sha256Hex("[PAD]\nbudget\n")},
                      {"sizeBytes", 13}}}}}}}});
  const auto status = installer.downloadModel(config);
  ASSERT_TRUE(status.ok()) << status.error().description();
  EXPECT_TRUE(status.value().isInstalled);
}

TEST_F(ModelDownloadTest, anEmptyFileListIsInstalledAtOnce) {
  const auto status = installerFor({}).downloadModel(config, record);
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(status.value().isInstalled);
  EXPECT_TRUE(fs::is_directory(config.localPath));
  EXPECT_EQ(reports, (std::vector{Progress::starting(), Progress::installed()}));
}

TEST_F(ModelDownloadTest, aModelWithoutEntryIsUnavailable) {
  const auto installer = installerWith({{"models", nlohmann::json::array()}});
  EXPECT_EQ(failure(installer), ErrorKind::manifestUnavailable);
}

TEST_F(ModelDownloadTest, aStopRequestCancelsTheDownload) {
  const auto installer =
      installerFor({{"model.safetensors", patternBytes(100'000, 3), {.stallAfter = 10}}});
  std::stop_source stop;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.request_stop();
  });
  const auto result = installer.downloadModel(config, record, stop.get_token());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), VizaModelError::cancelled());
  EXPECT_FALSE(fs::exists(config.localPath));
  EXPECT_FALSE(stagingLeft());
}

TEST_F(ModelDownloadTest, removingAModelDeletesItsFolderAndANeverInstalledOneIsNoError) {
  EXPECT_TRUE(VizaModelInstaller(std::nullopt, install).removeModel(config).ok());
  scratch.write("models/orvanta/test-model/sub/model.safetensors", "weights");
  EXPECT_TRUE(VizaModelInstaller(std::nullopt, install).removeModel(config).ok());
  EXPECT_FALSE(fs::exists(config.localPath));
}

}  // namespace
}  // namespace mivora
