#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A small writer of activity ring files as earlier installations left them: an 8-byte header,
// then 2048-byte slots of a little-endian 16-bit length and the record's bytes.
namespace mivora::ringtest {

struct Slot {
  std::uint16_t length;  // as written in the slot, which may lie about the record
  std::string record;
};

inline Slot slot(const std::string& record) {
  return {static_cast<std::uint16_t>(record.size()), record};
}

// Writes the header and the slots; `shortLastSlot` bytes of one more slot are appended when
// not 0.
inline void writeRing(const std::filesystem::path& file, const std::vector<Slot>& slots,
                      std::size_t shortLastSlot = 0) {
  std::filesystem::create_directories(file.parent_path());
  std::string bytes = "RINGv001";
  for (const Slot& each : slots) {
    std::string slotBytes(2048, '\0');
    slotBytes[0] = static_cast<char>(each.length & 0xFFU);
    slotBytes[1] = static_cast<char>(each.length >> 8U);
    slotBytes.replace(2, std::min<std::size_t>(each.record.size(), 2046),
                      each.record.substr(0, 2046));
    bytes += slotBytes;
  }
  if (shortLastSlot > 0) {
    std::string partial(shortLastSlot, ' ');
    partial[0] = 10;
    partial[1] = 0;
    bytes += partial;
  }
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace mivora::ringtest
