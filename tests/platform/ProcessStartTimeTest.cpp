#include "platform/ProcessStartTime.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace mivora {
namespace {

namespace fs = std::filesystem;

class ProcessStartTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(std::getenv("HOME")) / "proc-XXXXXX").string();
    proc_ = mkdtemp(pattern.data());
    write("stat", "cpu  1 2 3 4\nintr 5\nbtime 1700000000\nprocesses 9\n");
  }
  void TearDown() override { fs::remove_all(proc_); }

  void write(const fs::path& file, const std::string& text) {
    fs::create_directories((proc_ / file).parent_path());
    std::ofstream(proc_ / file) << text;
  }

  fs::path proc_;
};

TEST_F(ProcessStartTimeTest, addsTheStartTicksToTheBootTime) {
  const long ticks = sysconf(_SC_CLK_TCK);
  // The command name holds spaces and a ")"; the start time is the 22nd field.
  write("42/stat", "42 (Web Content) x) S 1 42 42 0 -1 4194560 100 0 0 0 5 6 0 0 20 0 30 0 " +
                       std::to_string(250 * ticks) + " 1000 200 18446744073709551615\n");
  EXPECT_EQ(processStartTime(42, proc_),
            dateFromSecondsSince1970(1700000000) + std::chrono::seconds(250));
}

TEST_F(ProcessStartTimeTest, givesNothingForAGoneProcessOrAnUnreadableRecord) {
  write("7/stat", "7 (cut) S 1 2 3");
  EXPECT_EQ(processStartTime(7, proc_), std::nullopt);
  EXPECT_EQ(processStartTime(8, proc_), std::nullopt);
  EXPECT_EQ(processStartTime(0, proc_), std::nullopt);
  write("stat", "cpu 1 2\n");
  write("9/stat", "9 (a) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21\n");
  EXPECT_EQ(processStartTime(9, proc_), std::nullopt);
}

TEST(ProcessStartTime, thisProcessStartedBeforeNow) {
  const auto started = processStartTime(getpid());
  ASSERT_TRUE(started);
  EXPECT_LE(*started, std::chrono::system_clock::now() + std::chrono::seconds(1));
  EXPECT_GT(*started, std::chrono::system_clock::now() - std::chrono::hours(24 * 365));
}

}  // namespace
}  // namespace mivora
