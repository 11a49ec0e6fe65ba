#include "platform/RotatingLogFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Paths.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ostringstream text;
  text << std::ifstream(file, std::ios::binary).rdbuf();
  return text.str();
}

mode_t modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 0777;
}

class RotatingLogFileTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = paths::xdgStateHome() /
              testing::UnitTest::GetInstance()->current_test_info()->name() / "orvanta";
  }
  void TearDown() override { fs::remove_all(folder_.parent_path()); }
  fs::path folder_;
};

TEST_F(RotatingLogFileTest, theFailureLogLivesInTheStateFolder) {
  EXPECT_EQ(RotatingLogFile::failureLogFile(), paths::xdgStateHome() / "orvanta/failures.log");
}

// Two files of at most the limit each: never more than twice the limit in all.
TEST_F(RotatingLogFileTest, aFullLogBecomesTheOneBeforeAndTheOldestGoes) {
  RotatingLogFile log(folder_ / "failures.log");
  // Records near the longest kept, so that three megabytes take a few thousand appends.
  const std::string line(1000, 'x');
  for (int written = 0; written < 3 * (1 << 20); written += 1000) log.append(line);
  log.append("the last one");
  EXPECT_LE(fs::file_size(log.file()), RotatingLogFile::kDefaultMaxBytes);
  EXPECT_LE(fs::file_size(log.previousFile()), RotatingLogFile::kDefaultMaxBytes);
  // Full: within one record (the line, its time and a space) of the limit.
  EXPECT_GT(fs::file_size(log.previousFile()), RotatingLogFile::kDefaultMaxBytes - 1100);
  EXPECT_LE(fs::file_size(log.file()) + fs::file_size(log.previousFile()), std::size_t{1} << 20);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
  const std::string text = contents(log.file());
  EXPECT_TRUE(text.ends_with(" the last one\n")) << text.substr(text.size() - 40);
}

TEST_F(RotatingLogFileTest, onlyTheUserMayEnterTheFolderOrReadTheFiles) {
  fs::create_directories(folder_);
  ::chmod(folder_.c_str(), 0755);  // made looser by someone else
  RotatingLogFile log(folder_ / "failures.log", 300);
  for (int i = 0; i < 10; ++i) log.append("a failure of forty bytes or so, noted");
  EXPECT_EQ(modeOf(folder_), 0700U);
  EXPECT_EQ(modeOf(log.file()), 0600U);
  EXPECT_EQ(modeOf(log.previousFile()), 0600U);
}

TEST_F(RotatingLogFileTest, aLinkInPlaceOfTheLogIsNotFollowed) {
  fs::create_directories(folder_);
  const fs::path elsewhere = folder_.parent_path() / "elsewhere.txt";
  std::ofstream(elsewhere) << "kept\n";
  fs::create_symlink(elsewhere, folder_ / "failures.log");
  RotatingLogFile(folder_ / "failures.log").append("a failure");
  EXPECT_EQ(contents(elsewhere), "kept\n");
}

// One note is one line: a line feed in it cannot forge a second record.
TEST_F(RotatingLogFileTest, eachAppendIsOneDatedLineCutToItsLimit) {
  RotatingLogFile log(folder_ / "failures.log");
  log.append("window source: listing\nthe windows threw\r\x1b[2J");
  log.append(std::string(5000, 'y'));
  std::istringstream lines(contents(log.file()));
  std::string first;
  std::string second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_TRUE(lines.peek() == EOF);
  ASSERT_GT(first.size(), 21U);
  EXPECT_EQ(first[4], '-');
  EXPECT_EQ(first[19], 'Z');
  EXPECT_EQ(first.substr(21), "window source: listing the windows threw  [2J");
  EXPECT_EQ(second.size(), 21 + RotatingLogFile::kMaxLineBytes);
}

}  // namespace
}  // namespace mivora
