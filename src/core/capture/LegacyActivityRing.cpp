#include "core/capture/LegacyActivityRing.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace mivora {
namespace {

std::size_t recordLength(const std::array<char, LegacyActivityRing::kSlotSize>& slot) {
  return static_cast<std::size_t>(static_cast<unsigned char>(slot[0])) |
         static_cast<std::size_t>(static_cast<unsigned char>(slot[1])) << 8U;
}

}  // namespace

std::vector<std::string> LegacyActivityRing::records(const std::filesystem::path& file,
                                                     std::size_t capacity) {
  std::error_code error;
  std::ifstream ring(file, std::ios::binary);
  if (!ring || !std::filesystem::is_regular_file(file, error))
    throw ReadError("Unable to open the activity ring " + file.string());
  if (!ring.seekg(static_cast<std::streamoff>(kHeaderSize))) {
    throw ReadError("Unable to position in the activity ring " + file.string());
  }
  std::vector<std::string> records;
  std::array<char, kSlotSize> slot{};
  for (std::size_t index = 0; index < std::min(capacity, kSlotCount); ++index) {
    ring.read(slot.data(), static_cast<std::streamsize>(slot.size()));
    if (ring.bad()) throw ReadError("Unable to read the activity ring " + file.string());
    if (static_cast<std::size_t>(ring.gcount()) < kSlotSize) break;
    const std::size_t length = recordLength(slot);
    if (length == 0 || length > kLongestRecord) continue;
    records.emplace_back(slot.data() + 2, length);
  }
  return records;
}

}  // namespace mivora
