#include "core/runtime/Uuid.h"

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <random>

namespace mivora {

std::string randomUuid() {
  thread_local std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(),
                       device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  std::uint64_t high = engine();
  std::uint64_t low = engine();
  high = (high & ~std::uint64_t{0xF000}) | 0x4000;                           // version 4
  low = (low & ~(std::uint64_t{0xC0} << 56)) | (std::uint64_t{0x80} << 56);  // RFC 4122 variant
  std::array<char, 37> text{};
  std::snprintf(text.data(), text.size(),
                "%08" PRIX64 "-%04" PRIX64 "-%04" PRIX64 "-%04" PRIX64 "-%012" PRIX64, high >> 32,
                (high >> 16) & 0xFFFF, high & 0xFFFF, low >> 48, low & 0xFFFFFFFFFFFF);
  return text.data();
}

}  // namespace mivora
