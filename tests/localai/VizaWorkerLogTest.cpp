#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/localai/LocalAIPaths.h"
#include "core/localai/VizaWorkerLog.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

class VizaWorkerLogTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(std::getenv("HOME")) / "worker-log-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path file() const { return folder_ / "logs" / "viza-worker.log"; }
  fs::path backup() const { return folder_ / "logs" / "viza-worker.log.1"; }

  fs::path folder_;
};

TEST_F(VizaWorkerLogTest, emptyTextCreatesNothing) {
  VizaWorkerLog log(file());
  log.append("");
  EXPECT_FALSE(fs::exists(file().parent_path()));
}

TEST_F(VizaWorkerLogTest, firstAppendMakesAPrivateFileAndEveryChunkEndsALine) {
  VizaWorkerLog log(file());
  log.append("loading");
  log.append("half a li");
  log.append("ne\n");
  EXPECT_EQ(contents(file()), "loading\nhalf a li\nne\n");
  struct stat info {};
  ASSERT_EQ(stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  EXPECT_EQ(log.fileURL(), file());
}

TEST_F(VizaWorkerLogTest, tailKeepsTheEmptyPieceAfterTheLastLineFeed) {
  VizaWorkerLog log(file());
  EXPECT_EQ(log.tail(3), "");  // no file yet
  log.append("a\nb\nc\nd\n");
  EXPECT_EQ(log.tail(3), "c\nd\n");
  EXPECT_EQ(log.tail(10), "a\nb\nc\nd\n");
  EXPECT_EQ(log.tail(0), "");
}

TEST_F(VizaWorkerLogTest, aFileAtTheCapStaysAndOneByteMoreMovesToTheBackup) {
  fs::create_directories(file().parent_path());
  std::ofstream(file()) << std::string(VizaWorkerLog::kMaxBytes, 'x');
  std::ofstream(backup()) << "older backup";
  {
    VizaWorkerLog log(file());
    log.append("at the cap");
  }
  EXPECT_EQ(fs::file_size(file()), VizaWorkerLog::kMaxBytes + std::string("at the cap\n").size());
  EXPECT_EQ(contents(backup()), "older backup");

  std::ofstream(file(), std::ios::trunc) << std::string(VizaWorkerLog::kMaxBytes + 1, 'y');
  VizaWorkerLog log(file());
  log.append("after the cap");
  EXPECT_EQ(contents(file()), "after the cap\n");
  EXPECT_EQ(fs::file_size(backup()), VizaWorkerLog::kMaxBytes + 1);
  EXPECT_EQ(log.tail(1), "");
  EXPECT_EQ(log.tail(2), "after the cap\n");
}

TEST(VizaWorkerLog, theProgramsLogLivesInItsDataFolder) {
  EXPECT_EQ(localai::workerLogFile(),
            fs::path(std::getenv("XDG_DATA_HOME")) / "Mivora" / "logs" / "viza-worker.log");
}

}  // namespace
}  // namespace mivora
