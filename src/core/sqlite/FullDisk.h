#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace mivora {

// A full disk under a store's folder, which fails every write there until space is freed. The
// SQLite layer records each full-disk failure it throws (`met`); the store that gets past the
// failure tells it (`tell`): one line per folder and run that names the disk, what to free and
// how much the store takes there, instead of a line per failed statement; a crawl asks how
// often writes to its folder met a full disk (`failuresIn`), and whether the disk is nearly
// full (`isNearlyFull`), to stop writing there. Any thread.
class FullDisk {
 public:
  // A statement or script of the connection to `databaseFile` failed because the disk is full;
  // called on the thread that throws the failure.
  static void met(const std::filesystem::path& databaseFile);
  // For a failure with SQLite's result code `resultCode`, caught on the thread that threw it:
  // true when it is a full disk under a store's folder, which is then noted under `storeName`
  // unless it was already this run; false for any other failure, which the caller reports.
  static bool tell(std::string_view storeName, int resultCode);
  // Whether the disk holding the database file has less than `kReserveBytes` free for its
  // user, which is then noted under `storeName` unless it was already this run. A crawl writes
  // no more batches then: the disk's last space stays for the records store and for the
  // shared-memory files that every store in write-ahead mode makes anew at each start.
  static bool isNearlyFull(const std::filesystem::path& databaseFile, std::string_view storeName);
  static constexpr std::uintmax_t kReserveBytes = 8 * 1024 * 1024;
  // How many statements writing to files in `folder` have met a full disk in this run.
  static std::uint64_t failuresIn(const std::filesystem::path& folder);
};

}  // namespace mivora
