#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "localai/LoopbackServer.h"
#include "platform/Checksum.h"
#include "platform/FileDigest.h"
#include "platform/linux/CurlFileDownloader.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

using localaitest::LoopbackServer;
using localaitest::Fault;
using Kind = DownloadError::Kind;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream contents;
  contents << stream.rdbuf();
  return contents.str();
}

std::string patternBytes(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t index = 0; index < count; ++index) bytes[index] = static_cast<char>(index * 7 % 251);
  return bytes;
}

CurlFileDownloader quickToGiveUp() {
  return CurlFileDownloader({.idleTimeout = std::chrono::seconds(1)});
}

struct FailureRow {
  const char* name;
  Fault fault;
  Kind kind;
  long status = 0;
};

class CurlFileDownloaderFailure : public testing::TestWithParam<FailureRow> {};

TEST_P(CurlFileDownloaderFailure, failsWithTheKindOfFault) {
  const auto& row = GetParam();
  LoopbackServer server;
  server.serve("/model.bin", patternBytes(256 * 1024), row.fault);
  storetest::ScratchFolder scratch;
  try {
    quickToGiveUp().download(server.url("/model.bin"), scratch / "model.bin", {}, {});
    FAIL() << "the download succeeded";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), row.kind) << error.what();
    EXPECT_EQ(error.status(), row.status);
  }
}

INSTANTIATE_TEST_SUITE_P(
    CurlFileDownloader, CurlFileDownloaderFailure,
    testing::Values(FailureRow{"NotFound", {.status = 404}, Kind::status, 404},
                    FailureRow{"ServerError", {.status = 500}, Kind::status, 500},
                    FailureRow{"Truncated", {.truncateAfter = 100'000}, Kind::transfer},
                    // One byte, then nothing: curl's speed, an average over the last few
                    // seconds, falls below the limit a second later, where a larger first piece
                    // would hold it up for five more.
                    FailureRow{"StalledBeyondTheIdleTimeOut", {.stallAfter = 1}, Kind::transfer}),
    rowName);

TEST(CurlFileDownloader, writesTheBodyToTheFileAndReportsProgressInMebibyteSteps) {
  LoopbackServer server;
  const std::string body = patternBytes(3 << 20);
  server.serve("/weights/model.safetensors", body, {.drip = true});
  storetest::ScratchFolder scratch;
  std::vector<std::int64_t> reports;
  CurlFileDownloader().download(server.url("/weights/model.safetensors"), scratch / "model",
                                [&](std::int64_t received) { reports.push_back(received); }, {});
  EXPECT_EQ(readFile(scratch / "model"), body);
  EXPECT_LE(reports.size(), 3u);
  std::int64_t previous = 0;
  for (const auto received : reports) {
    EXPECT_GE(received - previous, std::int64_t{1} << 20);
    previous = received;
  }
  EXPECT_EQ(server.requests(), std::vector<std::string>{"/weights/model.safetensors"});
}

TEST(CurlFileDownloader, readsFileAddresses) {
  storetest::ScratchFolder scratch;
  const auto source = scratch.write("source/vocab.txt", "[PAD]\n[UNK]\nbudget\n");
  CurlFileDownloader().download("file://" + source.string(), scratch / "copy", {}, {});
  EXPECT_EQ(readFile(scratch / "copy"), "[PAD]\n[UNK]\nbudget\n");
}

TEST(CurlFileDownloader, aStopRequestEndsAStalledTransfer) {
  LoopbackServer server;
  server.serve("/model.bin", patternBytes(100'000), {.stallAfter = 10});
  storetest::ScratchFolder scratch;
  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.request_stop();
  });
  try {
    CurlFileDownloader().download(server.url("/model.bin"), scratch / "model.bin", {},
                                  stop.get_token());
    FAIL() << "the download succeeded";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), Kind::cancelled);
  }
}

TEST(FileDigest, digestsFilesAcrossChunksAsLowerCaseHex) {
  storetest::ScratchFolder scratch;
  EXPECT_EQ(sha256HexOfFile(scratch.write("abc", "abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string large = patternBytes(kFileDigestChunkBytes * 2 + 17);
  EXPECT_EQ(sha256HexOfFile(scratch.write("large", large)), sha256Hex(large));
  EXPECT_THROW(sha256HexOfFile(scratch / "missing"), std::system_error);
}

}  // namespace
}  // namespace mivora
