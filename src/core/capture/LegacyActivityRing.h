#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace mivora {

// The ring file "context-activity.ring" in which earlier installations kept recorded activity:
// an 8-byte header that nobody reads, then up to 4096 slots of 2048 bytes. A slot starts with
// the little-endian 16-bit length L of its record (0: an empty slot) followed by L bytes of one
// activity in its JSON coding; a record fits its slot when 1 ≤ L ≤ 2046. Nothing writes the file
// any more; the activity history reads it once and deletes it.
class LegacyActivityRing {
 public:
  static constexpr std::size_t kHeaderSize = 8;
  static constexpr std::size_t kSlotSize = 2048;
  static constexpr std::size_t kSlotCount = 4096;
  static constexpr std::size_t kByteLimit = kHeaderSize + kSlotCount * kSlotSize;  // 8,388,616
  static constexpr std::size_t kLongestRecord = kSlotSize - 2;                     // 2046

  // The file could not be opened, positioned or read.
  class ReadError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // The records of the first `capacity` slots (at most 4096), in file order, as their JSON
  // bytes: empty slots and slots whose length does not fit are passed over; a short last slot
  // ends the reading. Throws `ReadError` when the file cannot be read.
  static std::vector<std::string> records(const std::filesystem::path& file,
                                          std::size_t capacity = kSlotCount);
};

}  // namespace mivora
