#include "platform/ResidentMemory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace mivora {
namespace {

namespace fs = std::filesystem;

TEST(ResidentMemoryTest, readsTheResidentPagesOfTheRecordAndZeroForAnythingElse) {
  std::string pattern = (fs::path(std::getenv("HOME")) / "statm-XXXXXX").string();
  const fs::path folder = mkdtemp(pattern.data());
  const std::int64_t page = sysconf(_SC_PAGESIZE);
  struct Row {
    std::string record;
    std::int64_t bytes;
  };
  const std::vector<Row> rows = {
      {"5000 1234 300 10 0 900 0\n", 1234 * page},
      {"5000 7", 7 * page},
      {"", 0},
      {"5000\n", 0},
      {"5000 many 300\n", 0},
      {"5000 -4 300\n", 0},
      {"5000 12x 300\n", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.record);
    std::ofstream(folder / "statm") << row.record;
    EXPECT_EQ(residentMemoryBytes(folder / "statm"), row.bytes);
  }
  EXPECT_EQ(residentMemoryBytes(folder / "missing"), 0);
  fs::remove_all(folder);
}

TEST(ResidentMemoryTest, thisProcessHasResidentMemory) { EXPECT_GT(residentMemoryBytes(), 0); }

}  // namespace
}  // namespace mivora
